#include "ipc/command_registry.hpp"

#include <fmt/format.h>

#include "codec/record.hpp"

namespace zembrook::ipc {

void CommandCall::answer_error(std::string_view text) {
    codec::Writer w;
    w.string(text);
    answer(CommandAnswer{false, w.take()});
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

ArgumentLookup find_argument(const CommandEntry& entry, const ParamInfo& param, const CommandCall& call,
                             const codec::Json*& value, std::string& error) {
    const auto* json = std::get_if<codec::Json>(&call.payload);
    if (!json) {
        error = argument_error(
            param.key, entry.name,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", entry.name,
                        param.key));
        return ArgumentLookup::failed;
    }
    // A payload that is not an object has no keys; keys nobody asks for are ignored.
    value = json->find(param.key);
    if (param.optional && (!value || value->is_null())) return ArgumentLookup::none;
    if (!value) {
        error = argument_error(param.key, entry.name,
                               fmt::format("command {} missing required key {}", entry.name, param.key));
        return ArgumentLookup::failed;
    }
    return ArgumentLookup::found;
}

bool obtain_injected(const CommandEntry& entry, const ParamInfo& param, CommandCall& call, void*& out,
                     std::string& error) {
    AppHandle& app = call.webview->app();
    switch (param.kind) {
        case ParamKind::app: out = &app; return true;
        case ParamKind::state:
            out = app.managed_state();
            if (!out) {
                error = fmt::format(
                    "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this "
                    "command",
                    param.key, entry.name);
                return false;
            }
            return true;
        case ParamKind::service: {
            AppState* state = app.managed_state();
            AreaService* service = state ? state->services().find(*param.service) : nullptr;
            if (!service) {
                error = fmt::format("service `{}` not managed for command `{}`", param.service->name(), entry.name);
                return false;
            }
            out = service;
            return true;
        }
        case ParamKind::window:
            out = call.webview->as_window();
            if (!out) {
                error = "current webview is not a WebviewWindow";
                return false;
            }
            return true;
        default: return false;
    }
}

RawRequest raw_request_of(const CommandCall& call) { return RawRequest{call.payload, call.headers}; }

}  // namespace zembrook::ipc
