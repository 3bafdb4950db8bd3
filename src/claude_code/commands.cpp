// The Claude Code agent's commands: the sign-in (a blocking job for as long
// as the agent's own sign-in runs), its cancel, and opening the sign-in page
// the agent handed over again.

#include "claude_code/commands.hpp"

#include <cstdio>

#include "base/app_folders.hpp"
#include "base/os_error.hpp"
#include "claude_code/sign_in.hpp"
#include "claude_code/sign_in_relay.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_work.hpp"
#include "lifecycle/main_window.hpp"
#include "process/desktop_open.hpp"

namespace zembrook {
namespace {

using namespace ipc;

Status claude_code_open_sign_in_page() {
    return run_blocking<void>([]() -> Status {
        auto address = claude_code::sign_in_page_address();
        if (!address) return fail("claude_code_sign_in_page_missing");
        return open_in_default_browser(*address);
    });
}

// The page hears of the address first, so it can offer it again; then the
// person's browser opens it. Only the browser's start counts.
bool show_sign_in_page(const std::string& address) {
    ipc::emit(kSignInPageEvent, address);
    auto opened = open_in_default_browser(address);
    if (!opened) {
        std::fprintf(stderr, "claude_code_sign_in_page_open_failed:%s\n", opened.error().c_str());
        return false;
    }
    return true;
}

Result<claude_code::ClaudeCodeStatus> claude_code_sign_in(AppHandle&, AppState& state) {
    auto* window = state.service<lifecycle::MainWindow>();
    return run_blocking<claude_code::ClaudeCodeStatus>(
        [data_folder = state.data_folder(), window]() -> Result<claude_code::ClaudeCodeStatus> {
            auto exe = current_exe_path();
            if (!exe) return fail("claude_code_sign_in_failed:" + std::string(os_error_kind_text(static_cast<int>(os_error_number(exe.error()).value_or(0)))));
            claude_code::PageWatch watch;
            auto answer = claude_code::run_claude_code_sign_in(data_folder, *exe, watch, show_sign_in_page);
            // The person finished in the browser: bring the program back.
            if (watch.done != 0 && window != nullptr)
                lifecycle::show_main_window(*window, lifecycle::main_window_hidden_for_editor());
            return answer;
        },
        "claude_code_sign_in_failed:");
}

// Who asked (`by`) would go into the sign-in's product event, not recorded yet.
void claude_code_cancel_sign_in(std::optional<std::string>) { claude_code::cancel_claude_code_sign_in(); }

constexpr CommandEntry kCommands[] = {
    async_command<&claude_code_open_sign_in_page>("claude_code_open_sign_in_page"),
    async_command<&claude_code_sign_in>("claude_code_sign_in"),
    sync_command<&claude_code_cancel_sign_in>("claude_code_cancel_sign_in", "by"),
};

constexpr ipc::EventInfo kEvents[] = {kSignInPageEvent};

}  // namespace

std::span<const ipc::CommandEntry> claude_code_commands() { return kCommands; }
std::span<const ipc::EventInfo> claude_code_events() { return kEvents; }

}  // namespace zembrook
