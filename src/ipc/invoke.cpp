#include "ipc/invoke.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include "ipc/dispatcher.hpp"

namespace zembrook::ipc {

namespace {

std::once_flag main_thread_once;
std::atomic<bool> main_thread_known{false};
std::thread::id main_thread_id;  // written once, before main_thread_known

// Guards the slot; held only to swap, restore or copy it, never while a
// command runs.
std::mutex slot_mutex;
std::optional<CurrentCommand> slot;

constexpr std::string_view kSteamworksLabel = "steamworks";

}  // namespace

void mark_main_thread() {
    std::call_once(main_thread_once, [] {
        main_thread_id = std::this_thread::get_id();
        main_thread_known.store(true, std::memory_order_release);
    });
}

bool on_main_thread() {
    return main_thread_known.load(std::memory_order_acquire) && std::this_thread::get_id() == main_thread_id;
}

CurrentCommandGuard::~CurrentCommandGuard() { restore_main_thread_command(*this); }

CurrentCommandGuard enter_main_thread_command(std::string_view name) {
    CurrentCommandGuard guard;
    if (!on_main_thread()) return guard;
    CurrentCommand now{std::string(name), std::chrono::steady_clock::now()};
    std::lock_guard lock(slot_mutex);
    guard.previous_ = std::exchange(slot, std::move(now));
    guard.armed_ = true;
    return guard;
}

void restore_main_thread_command(CurrentCommandGuard& guard) {
    if (!guard.armed_) return;
    guard.armed_ = false;
    std::lock_guard lock(slot_mutex);
    slot = std::move(guard.previous_);
}

std::optional<std::pair<std::string, std::chrono::steady_clock::duration>> read_main_thread_command() {
    std::lock_guard lock(slot_mutex);
    if (!slot) return std::nullopt;
    return std::pair{slot->name, std::chrono::steady_clock::now() - slot->started};
}

bool handle_invoke(CommandCall call) {
    // Noted before the caller is looked at, so a refused call shows briefly too.
    CurrentCommandGuard guard = enter_main_thread_command(call.name);
    bool handled = true;
    if (call.webview->label() == kSteamworksLabel) call.answer_error("steamworks_window_has_no_commands");
    else handled = dispatch_command(std::move(call));
    restore_main_thread_command(guard);
    return handled;
}

}  // namespace zembrook::ipc
