#include "app/second_launch.hpp"

#include <filesystem>

#include "app/activity_markers.hpp"
#include "app/agent_launch_request.hpp"
#include "app/command_bridge.hpp"
#include "app/run_events.hpp"
#include "app/setup.hpp"
#include "codec/json.hpp"
#include "embedded/app_context.hpp"
#include "lifecycle/deep_links.hpp"
#include "lifecycle/main_window.hpp"
#include "shell/shell.hpp"

namespace zembrook::app {
namespace {

// Set once before the shell's loop starts; read by setup on the same thread.
std::vector<std::string> g_arguments;

lifecycle::MainWindow* main_window(shell::App& app) {
    auto state = managed_app_state(app);
    return state ? state->service_set.find<lifecycle::MainWindow>() : nullptr;
}

bool is_own_deep_link(std::string_view arg) {
    std::string prefix = std::string(embedded::kDeepLinkScheme) + ":";
    if (arg.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = arg[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

void remember_process_arguments(int argc, char** argv) { g_arguments.assign(argv, argv + argc); }

void deliver_deep_link(shell::App& app, std::string_view link) {
    ActivityMarker marker("deep_link");
    lifecycle::handle_deep_link(shell_app_handle(app), main_window(app), link);
}

void on_second_launch(shell::App& app, std::vector<std::string> args, std::string cwd) {
    // The deep-link facility looks only at a lone argument after the program.
    if (args.size() == 2 && is_own_deep_link(args[1]) && args[1].size() <= lifecycle::kMaxDeepLinkBytes) {
        codec::Json urls = codec::Json::Array{codec::Json(args[1])};
        (void)app.emit("deep-link://new-url", urls.dump());
        deliver_deep_link(app, args[1]);
    }
    ActivityMarker marker("second_launch");
    if (exiting()) return;
    if (spawn_agent_launch_thread(shell_app_handle(app), args, cwd)) return;
    // A launch that carried an agent-launch request leaves the window to that
    // request's work; any other brings the program forward.
    if (auto* window = main_window(app)) lifecycle::show_main_window(*window, lifecycle::main_window_hidden_for_editor());
}

void handle_start_arguments(shell::App& app) {
    for (const auto& link : app.start_links()) deliver_deep_link(app, link);
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    (void)spawn_agent_launch_thread(shell_app_handle(app), g_arguments, ec ? std::filesystem::path() : cwd);
}

}  // namespace zembrook::app
