#pragma once
// The invoke entry: every IPC call addressed to the program's commands enters
// here. It notes the command the main thread is running (read by the
// interface-stall watch), refuses every call from the Steamworks window, and
// hands the rest to the dispatcher.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ipc/command_call.hpp"

namespace zembrook::ipc {

// Records the calling thread as the main thread, once for the process; start-up
// calls it on the window shell's event-loop thread. Later calls change nothing.
void mark_main_thread();
bool on_main_thread();

struct CurrentCommand {
    std::string name;
    std::chrono::steady_clock::time_point started;
};

// Armed when it changed the slot; then it puts the slot's previous content
// back exactly once, when it ends (also when left by an exception).
class CurrentCommandGuard {
public:
    CurrentCommandGuard() = default;
    CurrentCommandGuard(CurrentCommandGuard&& other) noexcept
        : armed_(std::exchange(other.armed_, false)), previous_(std::move(other.previous_)) {}
    CurrentCommandGuard& operator=(CurrentCommandGuard&&) = delete;
    ~CurrentCommandGuard();

    bool armed() const { return armed_; }

private:
    friend CurrentCommandGuard enter_main_thread_command(std::string_view name);
    friend void restore_main_thread_command(CurrentCommandGuard& guard);
    bool armed_ = false;
    std::optional<CurrentCommand> previous_;
};

// On the main thread: the slot names `name` from now; elsewhere nothing happens.
CurrentCommandGuard enter_main_thread_command(std::string_view name);
void restore_main_thread_command(CurrentCommandGuard& guard);
// The running command's name and how long it has run; none when no command runs.
std::optional<std::pair<std::string, std::chrono::steady_clock::duration>> read_main_thread_command();

// True when the call was handled (refused or dispatched); false only for a name
// that no command has, which the window shell then answers itself.
bool handle_invoke(CommandCall call);

}  // namespace zembrook::ipc
