#include "process/process_group.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "process/child_registry.hpp"
#include "process/output_reader.hpp"

namespace zembrook::process {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t kQueryCap = 65536;
constexpr std::string_view kQueryLabel = "native_process_group_query";

SpawnRequest tool_request(std::vector<std::string> argv, SpawnRequest::Output output) {
    SpawnRequest request;
    request.program = argv.front();
    request.argv = std::move(argv);
    // Tools read their messages in the C locale; nothing else of ours leaks in.
    request.envp = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    request.output = output;
    return request;
}

// Kills a tool child and gives it 1 s to be reaped; false when it was not.
bool kill_and_reap(StartedChild& child) {
    ::kill(child.pid(), SIGKILL);
    auto deadline = Clock::now() + seconds(1);
    while (true) {
        auto status = poll_child_exit(child);
        if (!status) return false;
        if (*status) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

Result<std::vector<pid_t>> parse_members(std::string_view out) {
    std::vector<pid_t> ids;
    std::string text = utf8_lossy(out);
    std::string_view rest = text;
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    if (rest.empty()) return fail("native_process_group_query_invalid");
    while (true) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty() && line.front() == '+') line.remove_prefix(1);
        if (line.empty() || line.size() > 10) return fail("native_process_group_query_invalid");
        std::uint64_t value = 0;
        for (char c : line) {
            if (c < '0' || c > '9') return fail("native_process_group_query_invalid");
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (value > 0xffffffffULL) return fail("native_process_group_query_invalid");
        ids.push_back(static_cast<pid_t>(value));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return ids;
}

// A member that has already ended (a zombie waiting for whoever adopted it
// to reap it, or gone since pgrep looked) holds nothing and runs nothing:
// it is not a survivor. Init in some containers reaps adopted children
// only every few seconds.
bool has_ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return true;
    return text[close + 2] == 'Z' || text[close + 2] == 'X';
}

std::string abort_query(StartedChild& child, std::vector<OutputReader>& readers, std::string code) {
    if (!kill_and_reap(child)) {
        queue_child_for_reaping(std::move(child), std::move(readers));
        return code + ":native_process_group_query_abort_unreaped";
    }
    auto collected = collect_job_output(readers, kQueryLabel);
    if (!collected) {
        if (!readers.empty()) queue_child_for_reaping(std::move(child), std::move(readers));
        return code + ":" + collected.error();
    }
    return code;
}

}  // namespace

bool process_has_ended(pid_t pid) { return has_ended(pid); }

std::string format_pid_list(const std::vector<pid_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

std::string summarize_stderr_lines(std::string_view text) {
    std::string out;
    int count = 0;
    while (!text.empty() && count < 8) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (count > 0) out += " | ";
        out += line;
        ++count;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

Result<std::vector<pid_t>> query_process_group_members(pid_t group) {
    // No process at all in the group is proven by the kernel without pgrep
    // (which reads all of /proc): the common answer after a child's exit.
    if (group >= 2 && ::kill(-group, 0) != 0 && errno == ESRCH) return std::vector<pid_t>{};
    auto started = spawn_child(tool_request({"/usr/bin/pgrep", "-g", std::to_string(group)}, SpawnRequest::Output::capture));
    if (!started) return fail("native_process_group_query_start_failed:" + started.error());
    StartedChild child = std::move(*started);
    std::vector<OutputReader> readers;
    UniqueFd out = child.take_stdout();
    UniqueFd err = child.take_stderr();
    if (!out) return fail(abort_query(child, readers, "native_process_group_query_stdout_missing"));
    auto out_reader = spawn_output_reader(std::move(out), kQueryLabel, "stdout", kQueryCap);
    if (!out_reader) return fail(abort_query(child, readers, "native_process_group_query_start_failed:" + out_reader.error()));
    readers.push_back(std::move(*out_reader));
    if (!err) return fail(abort_query(child, readers, "native_process_group_query_stderr_missing"));
    auto err_reader = spawn_output_reader(std::move(err), kQueryLabel, "stderr", kQueryCap);
    if (!err_reader) return fail(abort_query(child, readers, "native_process_group_query_start_failed:" + err_reader.error()));
    readers.push_back(std::move(*err_reader));

    auto deadline = Clock::now() + seconds(2);
    int status = 0;
    while (true) {
        auto polled = poll_child_exit(child);
        if (!polled) {
            queue_child_for_reaping(std::move(child), std::move(readers));
            return fail("native_process_group_query_wait_failed:" +
                        polled.error().substr(std::string_view("native_preview_wait_failed:").size()));
        }
        if (*polled) {
            status = **polled;
            break;
        }
        if (Clock::now() >= deadline) {
            if (!kill_and_reap(child)) {
                queue_child_for_reaping(std::move(child), std::move(readers));
                return fail("native_process_group_query_timeout_unreaped");
            }
            auto collected = collect_job_output(readers, kQueryLabel);
            if (!collected) {
                if (!readers.empty()) queue_child_for_reaping(std::move(child), std::move(readers));
                return fail("native_process_group_query_timed_out:" + collected.error());
            }
            return fail("native_process_group_query_timed_out");
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    auto collected = collect_job_output(readers, kQueryLabel);
    if (!collected) {
        if (!readers.empty()) queue_child_for_reaping(std::move(child), std::move(readers));
        return fail(collected.error());
    }
    const std::string& out_text = (*collected)[0];
    const std::string& err_text = (*collected)[1];
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        auto members = TRY(parse_members(out_text));
        std::erase_if(members, has_ended);
        return members;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && out_text.empty()) return std::vector<pid_t>{};
    std::string failure = "native_process_group_query_failed:" + exit_status_text(status) + ":" +
                          summarize_stderr_lines(utf8_lossy(err_text));
    if (group >= 2 && ::kill(-group, 0) != 0 && errno == ESRCH) return std::vector<pid_t>{};
    return fail(failure);
}

Result<ChildStatus> poll_child_and_group(StartedChild& child) {
    auto exited = TRY(poll_child_exit(child));
    auto members = TRY(query_process_group_members(child.pid()));
    // The query leaves out ended members; a child that ended while pgrep ran
    // is reaped here rather than taken for a running leader missing from
    // its own group.
    if (!exited) exited = TRY(poll_child_exit(child));
    return ChildStatus{exited.has_value(), std::move(members)};
}

Result<int> run_group_kill(std::string_view option, pid_t group) {
    auto started = spawn_child(
        tool_request({"/bin/kill", std::string(option), "--", "-" + std::to_string(group)}, SpawnRequest::Output::discard));
    if (!started) return fail(started.error());
    StartedChild child = std::move(*started);
    auto deadline = Clock::now() + seconds(2);
    while (true) {
        auto polled = poll_child_exit(child);
        if (!polled) {
            queue_child_for_reaping(std::move(child), {});
            return fail(polled.error());
        }
        if (*polled) return **polled;
        if (Clock::now() >= deadline) {
            // A kill command that hangs is not ours to wait for.
            if (!kill_and_reap(child)) queue_child_for_reaping(std::move(child), {});
            return W_EXITCODE(1, 0);
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
}

Status terminate_owned_process_group(StartedChild& child) {
    auto status = TRY(poll_child_and_group(child));
    if (status.exited && status.members.empty()) return {};
    if (!status.exited && status.members.empty()) return fail("native_preview_direct_child_ownership_unproven");

    auto term = run_group_kill("-TERM", child.pid());
    if (!term) return fail("native_preview_term_failed:" + term.error());
    if (!(WIFEXITED(*term) && WEXITSTATUS(*term) == 0)) {
        auto again = TRY(poll_child_and_group(child));
        if (!again.members.empty()) return fail("native_preview_term_failed:" + exit_status_text(*term));
    }
    auto deadline = Clock::now() + seconds(5);
    while (true) {
        auto now = TRY(poll_child_and_group(child));
        if (now.exited && now.members.empty()) return {};
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(50));
    }
    auto kill = run_group_kill("-KILL", child.pid());
    if (!kill) return fail("native_preview_kill_failed:" + kill.error());
    if (!(WIFEXITED(*kill) && WEXITSTATUS(*kill) == 0)) {
        auto again = TRY(poll_child_and_group(child));
        if (!again.members.empty()) return fail("native_preview_kill_failed:" + exit_status_text(*kill));
    }
    deadline = Clock::now() + seconds(2);
    while (true) {
        if (Clock::now() >= deadline) {
            auto members = TRY(query_process_group_members(child.pid()));
            return fail("native_preview_descendants_survived:" + format_pid_list(members));
        }
        auto now = TRY(poll_child_and_group(child));
        if (now.exited && now.members.empty()) return {};
        std::this_thread::sleep_for(milliseconds(50));
    }
}

Result<std::string> read_process_executable_link(pid_t pid) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char target[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target)
        return fail("native_process_executable_identity_unavailable");
    return std::string(target, static_cast<std::size_t>(n));
}

Status await_godot_exec_identity(pid_t pid, const EngineExpectation& engine,
                                 const std::optional<std::string>& expected_start_identity) {
    const auto deadline = Clock::now() + seconds(2);
    auto reword = [&](std::string error) -> std::string {
        if (engine.developer_chosen &&
            (error == "native_godot_exec_identity_timeout" || error == "native_process_executable_vnode_identity_mismatch"))
            return "developer_godot_started_another_program:" + error;
        return error;
    };
    auto start_identity = [&]() -> Result<std::string> {
        while (true) {
            auto identity = read_process_start_identity(pid);
            if (identity || identity.error() != "native_process_start_identity_unavailable" || Clock::now() >= deadline)
                return identity;
            std::this_thread::sleep_for(milliseconds(10));
        }
    };
    auto first = TRY(start_identity());
    if (expected_start_identity && *expected_start_identity != first)
        return fail("native_godot_process_start_identity_changed");

    const std::string expected_path = engine.executable.string();
    const std::string expected_digest = sha256_hex(expected_path);
    while (true) {
        auto link = read_process_executable_link(pid);
        // The link can be unreadable for a moment while the exec replaces
        // the shell's memory; only a process that has ended fails at once.
        if (!link && (has_ended(pid) || Clock::now() >= deadline))
            return fail("native_godot_exec_identity_failed:" + link.error());
        if (link && sha256_hex(*link) == expected_digest) break;
        if (Clock::now() >= deadline) return fail(reword("native_godot_exec_identity_timeout"));
        std::this_thread::sleep_for(milliseconds(10));
    }
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    while (true) {
        std::string error;
        auto link = read_process_executable_link(pid);
        struct ::stat st {};
        if (!link) error = link.error();
        else if (::stat(exe.c_str(), &st) != 0) error = "native_process_executable_vnode_query_unavailable";
        else if (*link != expected_path || file_identity_of(st) != engine.identity)
            error = "native_process_executable_vnode_identity_mismatch";
        if (error.empty()) break;
        if (Clock::now() >= deadline) return fail(reword(error));
        std::this_thread::sleep_for(milliseconds(10));
    }
    auto second = TRY(start_identity());
    if (second != first) return fail("native_godot_process_start_identity_changed");
    if (engine.reverify) return engine.reverify();
    return {};
}

}  // namespace zembrook::process
