#include "director/process/coordinator_group.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <thread>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "process/child_registry.hpp"
#include "process/process_group.hpp"

namespace zembrook::director {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kQuery = "local_director_process_group_query_";

std::string trim_group_text(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// Reads to the end, keeping at most `cap` bytes.
Result<std::string> read_capped(int fd, std::size_t cap) {
    std::string bytes;
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::string(kQuery) + "read_failed:" + last_os_error());
        if (n == 0) return bytes;
        std::size_t room = cap - std::min(cap, bytes.size());
        bytes.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
}

Result<std::optional<int>> poll(process::StartedChild& child) {
    auto status = process::poll_child_exit(child);
    if (!status) {
        std::string text = status.error();
        if (auto colon = text.find(':'); colon != std::string::npos) text.erase(0, colon + 1);
        return fail(text);
    }
    return *status;
}

}  // namespace

std::string last_os_error();

Result<std::vector<pid_t>> parse_group_listing(std::string_view output) {
    const std::string text = utf8_lossy(output);
    std::string_view rest = text;
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    if (rest.empty()) return fail(std::string(kQuery) + "invalid");
    std::vector<pid_t> members;
    while (true) {
        auto feed = rest.find('\n');
        std::string line = trim_group_text(rest.substr(0, feed));
        std::string_view digits = line;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        std::uint32_t id = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
            return fail(std::string(kQuery) + "invalid");
        members.push_back(static_cast<pid_t>(id));
        if (feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
    }
    return members;
}

Result<std::vector<pid_t>> query_coordinator_group(pid_t group, const CoordinatorLimits& limits) {
    process::SpawnRequest request;
    request.program = "/usr/bin/pgrep";
    request.argv = {"/usr/bin/pgrep", "-g", std::to_string(group)};
    auto started = process::spawn_child(request);
    if (!started) return fail(std::string(kQuery) + "start_failed:" + started.error());
    process::StartedChild child = std::move(*started);
    UniqueFd out = child.take_stdout();
    if (!out) {
        process::queue_child_for_reaping(std::move(child), {});
        return fail(std::string(kQuery) + "stdout_missing");
    }
    UniqueFd err = child.take_stderr();
    if (!err) {
        process::queue_child_for_reaping(std::move(child), {});
        return fail(std::string(kQuery) + "stderr_missing");
    }
    // pgrep writes little; its pipes cannot fill before it exits (64 KiB of
    // ids is far past any group), so the output is read after the exit.
    auto deadline = Clock::now() + limits.group_query_limit;
    std::optional<int> status;
    while (true) {
        auto polled = poll(child);
        if (!polled) {
            process::queue_child_for_reaping(std::move(child), {});
            return fail(std::string(kQuery) + "wait_failed:" + polled.error());
        }
        if (*polled) {
            status = *polled;
            break;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(limits.group_query_poll);
    }
    if (!status) {
        ::kill(child.pid(), SIGKILL);
        auto reap_deadline = Clock::now() + limits.group_query_reap;
        while (true) {
            auto polled = poll(child);
            if (polled && *polled) return fail(std::string(kQuery) + "timed_out");
            if (!polled || Clock::now() >= reap_deadline) {
                process::queue_child_for_reaping(std::move(child), {});
                return fail(std::string(kQuery) + "timeout_unreaped");
            }
            std::this_thread::sleep_for(limits.group_query_poll);
        }
    }
    auto stdout_bytes = TRY(read_capped(out.get(), limits.group_query_output_bytes + 1));
    auto stderr_bytes = TRY(read_capped(err.get(), limits.group_query_output_bytes + 1));
    if (stdout_bytes.size() > limits.group_query_output_bytes || stderr_bytes.size() > limits.group_query_output_bytes)
        return fail(std::string(kQuery) + "output_oversize");
    const int code = *status;
    if (WIFEXITED(code) && WEXITSTATUS(code) == 0) {
        auto listed = TRY(parse_group_listing(stdout_bytes));
        // pgrep lists zombies too. A member that has ended holds and runs
        // nothing, and a descendant adopted by an init that reaps only every
        // few seconds would otherwise look alive after its KILL.
        std::vector<pid_t> members;
        for (pid_t pid : listed)
            if (!process::process_has_ended(pid)) members.push_back(pid);
        return members;
    }
    if (WIFEXITED(code) && WEXITSTATUS(code) == 1 && stdout_bytes.empty()) return std::vector<pid_t>{};
    return fail(std::string(kQuery) + "failed:" + platform_status_text(code) + ":" + trim_group_text(utf8_lossy(stderr_bytes)));
}

std::string format_member_list(const std::vector<pid_t>& members) { return process::format_pid_list(members); }

namespace {

// Runs /bin/kill for the group; the outcome of step 4 and 6 of the stop.
Status signal_group(std::string_view option, pid_t group, std::string_view failure_code,
                    const CoordinatorLimits& limits) {
    auto status = process::run_group_kill(option, group);
    if (!status) return fail(std::string(failure_code) + status.error());
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
    auto members = TRY(query_coordinator_group(group, limits));
    if (!members.empty()) return fail(std::string(failure_code) + platform_status_text(*status));
    return {};
}

// Polls the coordinator, and once it has exited the group, until both are
// gone or the wait is over. True when the group is empty.
Result<bool> wait_for_group_end(pid_t group, const SharedCoordinatorChild& child) {
    const auto& limits = child->limits;
    auto deadline = Clock::now() + limits.stop_wait;
    while (Clock::now() < deadline) {
        if (TRY(poll_coordinator_exit(child))) {
            if (TRY(query_coordinator_group(group, limits)).empty()) return true;
        }
        std::this_thread::sleep_for(limits.stop_poll);
    }
    return false;
}

}  // namespace

Status stop_coordinator_group(pid_t group, const SharedCoordinatorChild& child) {
    const auto& limits = child->limits;
    bool exited = false;
    auto grace = Clock::now() + limits.stop_grace;
    while (true) {
        exited = TRY(poll_coordinator_exit(child));
        if (exited || Clock::now() >= grace) break;
        std::this_thread::sleep_for(limits.stop_grace_poll);
    }
    auto members = TRY(query_coordinator_group(group, limits));
    if (exited && members.empty()) return {};
    if (!exited) {
        if (members.empty()) return fail("local_director_direct_child_ownership_unproven");
        std::optional<std::string> recorded;
        {
            std::lock_guard lock(child->mutex);
            recorded = child->state.start_identity;
        }
        if (!recorded) return fail("local_director_start_identity_missing");
        auto current = TRY(process::read_process_start_identity(group));
        if (current != *recorded) return fail("local_director_start_identity_changed");
    }
    TRY_STATUS(signal_group("-TERM", group, "local_director_term_failed:", limits));
    if (TRY(wait_for_group_end(group, child))) return {};
    TRY_STATUS(signal_group("-KILL", group, "local_director_kill_failed:", limits));
    if (TRY(wait_for_group_end(group, child))) return {};
    auto left = TRY(query_coordinator_group(group, limits));
    return fail("local_director_process_group_cleanup_unproven:" + format_member_list(left));
}

namespace {

std::string error_kind_name(const std::string& text) {
    // The runner reports the system's text; the warm-up names the kind.
    if (text.find("No such file") != std::string::npos) return "NotFound";
    if (text.find("Permission denied") != std::string::npos) return "PermissionDenied";
    return "Other";
}

}  // namespace

Status run_quiet_command(const CoordinatorCommand& command, const std::vector<std::string>& extra,
                         const CoordinatorLimits& limits) {
    process::SpawnRequest request;
    request.program = command.program.string();
    request.argv.push_back(command.program.string());
    for (const auto& arg : command.args) request.argv.push_back(arg);
    for (const auto& arg : extra) request.argv.push_back(arg);
    for (const auto& [name, value] : command.env) request.envp.push_back(name + "=" + value);
    request.output = process::SpawnRequest::Output::discard;
    auto started = process::spawn_child(request);
    if (!started) return fail("spawn_failed:" + error_kind_name(started.error()));
    process::StartedChild child = std::move(*started);
    // The spawn primitive runs no code in the child, so the priority is
    // lowered from here at once; a warm-up is short and harmless meanwhile.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(child.pid()), 10);

    // On a time-out the whole group goes, not only its leader: a warm-up
    // that started helpers must not leave them behind.
    auto give_up = [&](std::string text) -> Status {
        if (auto stopped = process::terminate_owned_process_group(child); !stopped)
            process::queue_child_for_reaping(std::move(child), {});
        return fail(std::move(text));
    };
    auto deadline = Clock::now() + limits.quiet_command_limit;
    while (true) {
        auto polled = poll(child);
        if (!polled) return give_up("wait_failed:Other");
        if (*polled) {
            int status = **polled;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
            if (!WIFEXITED(status)) return fail("exit_signal");
            return fail("exit_" + std::to_string(WEXITSTATUS(status)));
        }
        if (Clock::now() >= deadline) return give_up("timed_out");
        std::this_thread::sleep_for(limits.quiet_command_poll);
    }
}

}  // namespace zembrook::director
