#include "process/process_group.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "process/child_registry.hpp"

namespace zembrook::process {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// More than any pid_max the kernel allows (4,194,304).
constexpr std::size_t kMostProcEntries = 4'194'304;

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

// A member that has already ended (a zombie waiting for whoever adopted it
// to reap it, or gone since the group was read) holds nothing and runs nothing:
// it is not a survivor. Init in some containers reaps adopted children
// only every few seconds.
bool has_ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return true;
    return text[close + 2] == 'Z' || text[close + 2] == 'X';
}

// The process group and state of one process from /proc/<pid>/stat, read
// relative to the held /proc folder; none when it has gone meanwhile or the
// line has another shape. The name field may hold ")" and spaces, so the
// fields are found after the last ")".
struct ProcStatFacts {
    char state = '?';
    pid_t group = 0;
};

std::optional<ProcStatFacts> read_proc_stat_facts(int proc_fd, const char* pid_name) {
    char path[32];
    int written = std::snprintf(path, sizeof path, "%s/stat", pid_name);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof path) return std::nullopt;
    int fd = ::openat(proc_fd, path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // The line up to the group field is short: a name of at most 64 bytes
    // and three numbers; 512 bytes hold it whatever follows.
    char buffer[512];
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    // " S ppid pgrp ..."
    auto field = [&rest]() -> std::string_view {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        auto end = rest.find(' ');
        std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        return word;
    };
    std::string_view state = field();
    (void)field();  // the parent
    std::string_view group = field();
    if (state.size() != 1 || group.empty() || group.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    bool negative = group.front() == '-';
    if (negative) group.remove_prefix(1);
    if (group.empty()) return std::nullopt;
    for (char c : group) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT_MAX) return std::nullopt;
    return ProcStatFacts{state.front(), static_cast<pid_t>(negative ? -value : value)};
}

bool is_proc_pid_name(const char* name) {
    if (*name == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return false;
    return std::strlen(name) <= 10;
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
    // No process at all in the group is proven by the kernel without a walk
    // of /proc: the common answer after a child's exit.
    if (group >= 2 && ::kill(-group, 0) != 0 && errno == ESRCH) return std::vector<pid_t>{};
    // Read in this thread, with no child of its own: a tool with a time
    // limit missed it while another job forked hundreds of processes.
    int proc_fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_fd < 0) return fail("native_process_group_query_proc_unavailable:" + last_os_error());
    DIR* dir = ::fdopendir(proc_fd);
    if (dir == nullptr) {
        std::string error = last_os_error();
        ::close(proc_fd);
        return fail("native_process_group_query_proc_unavailable:" + error);
    }
    std::vector<pid_t> members;
    std::size_t listed = 0;
    int listing_error = 0;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            listing_error = errno;
            break;
        }
        if (!is_proc_pid_name(entry->d_name)) continue;
        if (++listed > kMostProcEntries) {
            listing_error = E2BIG;
            break;
        }
        auto facts = read_proc_stat_facts(::dirfd(dir), entry->d_name);
        // Ended members (zombies) hold nothing and run nothing.
        if (!facts || facts->group != group || facts->state == 'Z' || facts->state == 'X') continue;
        members.push_back(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
    }
    ::closedir(dir);
    if (listing_error != 0)
        return fail("native_process_group_query_failed:" + os_error_text(listing_error));
    std::sort(members.begin(), members.end());
    return members;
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
        tool_request({"/bin/kill", std::string(option), "--", fmt::format("-{}", group)}, SpawnRequest::Output::discard));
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
