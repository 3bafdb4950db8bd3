#include "app/command_bridge.hpp"

#include <memory>
#include <string>

#include "app/setup.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/dispatcher.hpp"
#include "ipc/event_bus.hpp"
#include "ipc/invoke.hpp"
#include "shell/shell.hpp"

namespace zembrook::app {
namespace {

class ShellAppHandle final : public ipc::AppHandle {
public:
    explicit ShellAppHandle(shell::App& app) : app_(app) {}
    AppState* managed_state() override { return managed_app_state(app_).get(); }

private:
    shell::App& app_;
};

class ShellWebview final : public ipc::Webview, public ipc::WebviewWindow {
public:
    ShellWebview(ipc::AppHandle& handle, std::string label) : handle_(handle), label_(std::move(label)) {}
    std::string_view label() const override { return label_; }
    ipc::AppHandle& app() override { return handle_; }
    ipc::WebviewWindow* as_window() override { return this; }

private:
    ipc::AppHandle& handle_;
    std::string label_;
};


// An error answer is a JSON string; the shell hands the page its text.
std::string error_text(const std::string& json) {
    auto value = codec::Json::parse(json);
    if (value && value->as_string()) return *value->as_string();
    return json;
}

}  // namespace

// Commands running on pool threads keep a reference to the handle.
ipc::AppHandle& shell_app_handle(shell::App& app) {
    static auto* handle = new ShellAppHandle(app);
    return *handle;
}

void handle_shell_invoke(shell::App& app, shell::InvokeCall call, shell::Reply reply) {
    if (!managed_app_state(app)) return reply.fail("app_not_started:the program has not finished starting");
    auto shared = std::make_shared<shell::Reply>(std::move(reply));
    std::string name = call.name;
    ipc::CommandCall command{std::move(call.name), std::move(call.args), {},
                             std::make_shared<ShellWebview>(shell_app_handle(app), std::move(call.webview_label)),
                             [shared](ipc::CommandAnswer answer) {
                                 if (answer.ok) shared->ok(std::move(answer.json));
                                 else shared->fail(error_text(answer.json));
                             }};
    if (!ipc::handle_invoke(std::move(command))) shared->fail(ipc::unknown_command_text(name));
}

void invoke_from_window(shell::App& app, std::string label, std::string name, codec::Json args,
                        ipc::Resolver resolver) {
    auto shared = std::make_shared<ipc::Resolver>(std::move(resolver));
    std::string kept = name;
    ipc::CommandCall command{std::move(name), std::move(args), {},
                             std::make_shared<ShellWebview>(shell_app_handle(app), std::move(label)),
                             [shared](ipc::CommandAnswer answer) { (*shared)(std::move(answer)); }};
    if (!ipc::handle_invoke(std::move(command)))
        (*shared)(ipc::CommandAnswer{false, codec::Json(ipc::unknown_command_text(kept)).dump()});
}

void connect_event_bus(shell::App& app) {
    ipc::event_bus().add_sink([&app](std::string_view name, std::string_view payload_json) {
        (void)app.emit(name, std::string(payload_json));  // never fails: queued for the open windows
    });
}

}  // namespace zembrook::app
