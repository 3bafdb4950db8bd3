#include "process/exit_cleanup.hpp"

#include <chrono>
#include <thread>

#include "process/child_registry.hpp"
#include "process/process_group.hpp"

namespace zembrook::process {
namespace {

using Clock = std::chrono::steady_clock;

void signal_owned_groups(std::string_view option) {
    for (const auto& [pid, identity] : snapshot_live_native_identities()) {
        if (!identity) continue;
        auto now = read_process_start_identity(pid);
        if (!now || *now != *identity) continue;
        (void)run_group_kill(option, pid);  // only the live set decides, below
    }
}

bool wait_for_empty_live_set(std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (snapshot_live_native_children().empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return snapshot_live_native_children().empty();
}

}  // namespace

Status bounded_app_exit_cleanup() {
    if (snapshot_live_native_children().empty()) return {};
    signal_owned_groups("-TERM");
    if (wait_for_empty_live_set(std::chrono::seconds(5))) return {};
    signal_owned_groups("-KILL");
    if (wait_for_empty_live_set(std::chrono::seconds(3))) return {};
    return fail("native_bounded_app_exit_cleanup_unproven:" + format_pid_list(snapshot_live_native_children()));
}

Status sweep_child_reaping_queue() {
    auto entries = take_reaping_queue();
    std::vector<RetainedChild> kept;
    std::string errors;
    auto record = [&](const std::string& error) {
        if (!errors.empty()) errors += ";";
        errors += error;
    };
    for (auto& entry : entries) {
        if (auto stopped = terminate_owned_process_group(entry.child); !stopped) {
            record(stopped.error());
            kept.push_back(std::move(entry));
            continue;
        }
        auto collected = collect_job_output(entry.readers, "native_retained");
        if (!collected) {
            record(collected.error());
            if (!entry.readers.empty()) kept.push_back(std::move(entry));
        }
    }
    return_to_reaping_queue(std::move(kept));
    if (!errors.empty()) return fail(errors);
    return {};
}

}  // namespace zembrook::process
