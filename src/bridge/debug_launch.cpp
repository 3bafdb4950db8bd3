#include "bridge/debug_launch.hpp"

#include <algorithm>
#include <cstdio>

#include "base/utf8.hpp"

namespace zembrook::bridge {
namespace {

constexpr std::string_view kUriPrefix = "tcp://127.0.0.1:";
constexpr std::size_t kMaxInstances = 20;
constexpr std::size_t kMaxBreakpointText = 7999;

bool valid_uri(std::string_view uri) {
    if (uri.size() <= kUriPrefix.size() || !uri.starts_with(kUriPrefix)) return false;
    auto digits = uri.substr(kUriPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (digits.size() > 5) return false;
    unsigned port = 0;
    for (char c : digits) port = port * 10 + unsigned(c - '0');
    return port >= 1 && port <= 65535;
}

const codec::Json::Array* array_member(const codec::Json& value, std::string_view key) {
    const codec::Json* member = value.find(key);
    return member ? member->as_array() : nullptr;
}

}  // namespace

bool is_valid_breakpoint(std::string_view text) {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    auto path = text.substr(0, colon), line = text.substr(colon + 1);
    if (path.size() < 6 || !path.starts_with("res://")) return false;
    std::size_t pos = 0;
    while (pos < path.size()) {
        char32_t c = next_char(path, pos);
        if (c == ',' || c <= 0x1f || (c >= 0x7f && c <= 0x9f)) return false;
    }
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_allowed_debug_flag(std::string_view text) {
    for (std::string_view flag : {"--debug-paths", "--debug-avoidance", "--debug-collisions", "--debug-navigation",
                                  "--debug-canvas-item-redraw"})
        if (text == flag) return true;
    return false;
}

PluginArgs split_plugin_args(const codec::Json& value) {
    PluginArgs out;
    const auto* items = value.as_array();
    if (!items) return out;
    bool after = false;
    for (const auto& item : *items) {
        const std::string* text = item.as_string();
        if (!text || text->find('\0') != std::string::npos) continue;
        if (!after && (*text == "--" || *text == "++")) {
            after = true;
            continue;
        }
        (after ? out.after : out.before).push_back(*text);
    }
    return out;
}

DebugLaunchSetup build_debug_launch_entry(const std::vector<std::string>& engine_args, const PluginArgs& plugin,
                                          const std::vector<std::string>& instance_engine,
                                          const std::vector<std::string>& instance_user,
                                          std::vector<std::string> features) {
    DebugLaunchSetup entry;
    entry.engine_args = engine_args;
    entry.engine_args.insert(entry.engine_args.end(), plugin.before.begin(), plugin.before.end());
    entry.engine_args.insert(entry.engine_args.end(), instance_engine.begin(), instance_engine.end());
    entry.user_args = plugin.after;
    entry.user_args.insert(entry.user_args.end(), instance_user.begin(), instance_user.end());
    entry.features = std::move(features);
    return entry;
}

std::optional<DebugLaunchSetup> read_debug_launch_setup(const codec::Json& reply, bool full,
                                                        const InstanceReader& read_instance) {
    const codec::Json* uri_value = reply.find("uri");
    const std::string* uri = uri_value ? uri_value->as_string() : nullptr;
    if (!uri || !valid_uri(*uri)) return std::nullopt;
    std::vector<std::string> engine = {"--remote-debug", *uri};
    if (!full) {
        engine.push_back("--skip-breakpoints");
        engine.push_back("--ignore-error-breaks");
        return DebugLaunchSetup{std::move(engine), {}, {}, {}};
    }
    std::string joined;
    if (const auto* breakpoints = array_member(reply, "breakpoints")) {
        for (const auto& item : *breakpoints) {
            const std::string* text = item.as_string();
            if (!text || !is_valid_breakpoint(*text)) continue;
            std::string escaped;
            for (char c : *text) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
            if (joined.size() + escaped.size() > kMaxBreakpointText) break;
            if (!joined.empty()) joined += ',';
            joined += escaped;
        }
    }
    if (!joined.empty()) {
        engine.push_back("--breakpoints");
        engine.push_back(joined);
    }
    if (const auto* skip = reply.find("skipBreakpoints"); skip && skip->as_bool() == true)
        engine.push_back("--skip-breakpoints");
    if (const auto* ignore = reply.find("ignoreErrorBreaks"); !(ignore && ignore->as_bool() == false))
        engine.push_back("--ignore-error-breaks");
    if (const auto* flags = array_member(reply, "debugFlags")) {
        for (const auto& item : *flags) {
            const std::string* text = item.as_string();
            if (text && is_allowed_debug_flag(*text) && std::find(engine.begin(), engine.end(), *text) == engine.end())
                engine.push_back(*text);
        }
    }
    const codec::Json* plugin_value = reply.find("pluginArgs");
    PluginArgs plugin = split_plugin_args(plugin_value ? *plugin_value : codec::Json());
    std::vector<DebugLaunchSetup> entries;
    if (const auto* instances = array_member(reply, "instances"); instances && read_instance) {
        for (std::size_t i = 0; i < instances->size() && i < kMaxInstances; ++i)
            if (auto entry = read_instance((*instances)[i], engine, plugin)) entries.push_back(std::move(*entry));
    }
    if (entries.empty()) return build_debug_launch_entry(engine, plugin, {}, {}, {});
    DebugLaunchSetup result = std::move(entries.front());
    result.extra_instances.assign(std::make_move_iterator(entries.begin() + 1), std::make_move_iterator(entries.end()));
    return result;
}

std::optional<DebugLaunchSetup> debug_listen(const Bridge& bridge, Clock::duration limit, std::uint8_t watched_run_kind,
                                             const InstanceReader& read_instance) {
    if (watched_run_kind == 2) return std::nullopt;  // a received game is never attached to the debugger
    const bool full = watched_run_kind == 0;
    if (!bridge) return std::nullopt;
    auto outcome = bridge->request_editor_plugin(RequestTarget::editor(), "editor.debug.listen",
                                                 codec::Json(codec::Json::Object{}), limit);
    require_not_stopped(outcome);
    if (outcome.kind != RequestOutcome::Kind::replied) {
        std::fprintf(stderr, "editor_debugger_unanswered:%s\n", outcome.error.log_text().c_str());
        return std::nullopt;
    }
    return read_debug_launch_setup(outcome.result, full, read_instance);
}

}  // namespace zembrook::bridge
