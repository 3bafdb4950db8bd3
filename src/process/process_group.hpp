#pragma once
// Keeping children under control as whole process groups: listing a group's
// live members from /proc, stopping a started child and everything in its
// group (TERM, then KILL, within fixed bounds, only after proving the group
// is the child's), and proving after the spawn gate opens that the child
// runs the expected engine file. Every wait here is bounded; a child that
// cannot be reaped in time goes to the reaping queue.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "process/engine_identity.hpp"
#include "process/spawned_child.hpp"

namespace zembrook::process {

// The live members of a process group, in rising order, read from
// /proc/<pid>/stat in the calling thread without starting a child (so it
// never times out while other jobs fork many processes); members that have
// already ended (zombies) are left out. The empty list when the group has no
// live member. Errors: "native_process_group_query_proc_unavailable:",
// "native_process_group_query_failed:" (the listing of /proc broke off).
Result<std::vector<pid_t>> query_process_group_members(pid_t group);

struct ChildStatus {
    bool exited = false;
    std::vector<pid_t> members;
};
Result<ChildStatus> poll_child_and_group(StartedChild& child);

// Stops a child that leads its own group together with the rest of the
// group: TERM, up to 5 s, KILL, up to 2 s. Succeeds only when the child is
// reaped and its group empty. Errors: "native_preview_direct_child_ownership_unproven",
// "native_preview_term_failed:", "native_preview_kill_failed:",
// "native_preview_descendants_survived:[ids]", and the group query's.
Status terminate_owned_process_group(StartedChild& child);

// Runs "/bin/kill <option> -- -<group>" to completion (bounded to 2 s) and
// answers its wait status; an error only when it could not be started
// (the system's text).
Result<int> run_group_kill(std::string_view option, pid_t group);

// The target of /proc/<pid>/exe, or "native_process_executable_identity_unavailable".
Result<std::string> read_process_executable_link(pid_t pid);

// After the gate opened: waits (2 s in all, 10 ms steps) until the child's
// executable link names the engine and the running file has the recorded
// identity, with the start identity unchanged throughout; then the engine's
// deeper re-check. Errors: "native_godot_process_start_identity_changed",
// "native_godot_exec_identity_failed:", "native_godot_exec_identity_timeout",
// "native_process_executable_vnode_query_unavailable",
// "native_process_executable_vnode_identity_mismatch" (the last two and the
// time-out as "developer_godot_started_another_program:<code>" for a
// developer-chosen engine).
Status await_godot_exec_identity(pid_t pid, const EngineExpectation& engine,
                                 const std::optional<std::string>& expected_start_identity);

// Whether a listed member has already ended: a zombie waiting for whoever
// adopted it, or gone since it was listed. It holds and runs nothing.
bool process_has_ended(pid_t pid);

// "[4121, 4133]".
std::string format_pid_list(const std::vector<pid_t>& ids);

// The first 8 lines of a text joined by " | " (a CR before a LF dropped).
std::string summarize_stderr_lines(std::string_view text);

}  // namespace zembrook::process
