#include "process/recorded_process.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "process/child_registry.hpp"
#include "process/process_group.hpp"

namespace zembrook::process {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

bool contains(const std::vector<pid_t>& ids, pid_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// TERM, wait, KILL, wait: shared by both records, with their own texts.
struct StopTexts {
    std::string term_failed;
    std::string kill_failed;
    std::chrono::milliseconds poll;
    bool list_survivors;
    std::string survived;
};

Status stop_recorded_group(pid_t group, const StopTexts& texts) {
    for (std::string_view option : {"-TERM", "-KILL"}) {
        const std::string& failed = option == "-TERM" ? texts.term_failed : texts.kill_failed;
        auto ran = run_group_kill(option, group);
        if (!ran) return fail(failed + ran.error());
        if (!succeeded(*ran)) {
            auto members = TRY(query_process_group_members(group));
            if (!members.empty()) return fail(failed + exit_status_text(*ran));
        }
        auto deadline = Clock::now() + (option == "-TERM" ? std::chrono::seconds(5) : std::chrono::seconds(2));
        while (Clock::now() < deadline) {
            auto members = TRY(query_process_group_members(group));
            if (members.empty()) return {};
            std::this_thread::sleep_for(texts.poll);
        }
    }
    auto members = TRY(query_process_group_members(group));
    if (members.empty()) return {};
    if (texts.list_survivors) return fail(texts.survived + format_pid_list(members));
    return fail(texts.survived);
}

}  // namespace

Result<std::vector<pid_t>> signal_operation_process(pid_t group, const std::string& start_identity,
                                                    const fs::path& executable) {
    auto members = TRY(query_process_group_members(group));
    if (members.empty()) return members;
    if (!contains(members, group)) return fail("native_operation_process_identity_mismatch");
    auto identity = TRY(read_process_start_identity(group));
    if (identity != start_identity) return fail("native_operation_process_identity_mismatch");
    auto link = read_process_executable_link(group);
    std::error_code ec;
    auto canonical = fs::canonical(executable, ec);
    if (!link || ec) return fail("native_operation_process_identity_unavailable");
    if (fs::path(*link) != canonical) return fail("native_operation_process_executable_mismatch");
    TRY_STATUS(stop_recorded_group(group, {"native_operation_process_signal_failed:", "native_operation_process_signal_failed:",
                                           std::chrono::milliseconds(25), false, "native_operation_process_survived"}));
    return members;
}

// /proc/<pid>/exe names the file the link resolves to (/bin/sh is often a
// link to dash), so the digests are of the resolved paths.
RunnerAuthority current_runner_authority() {
    std::error_code ec;
    auto shell = fs::canonical("/bin/sh", ec);
    auto env = fs::canonical("/usr/bin/env", ec);
    return {sha256_hex(shell.string()), sha256_hex(env.string())};
}

Result<std::vector<pid_t>> terminate_persisted_process(pid_t group, const std::string& executable_sha256,
                                                       const RunnerAuthority& authority,
                                                       const std::string& start_identity) {
    if (!authority.wrapper_sha256) return fail("native_persisted_process_wrapper_authority_missing");
    if (!authority.environment_sha256) return fail("native_persisted_process_environment_authority_missing");
    auto members = TRY(query_process_group_members(group));
    if (members.empty()) return members;
    if (!contains(members, group)) return fail("native_persisted_process_root_missing");
    auto identity = TRY(read_process_start_identity(group));
    if (identity != start_identity) return fail("native_persisted_process_start_identity_mismatch");
    auto link = read_process_executable_link(group);
    if (!link) return fail("native_persisted_process_identity_unavailable");
    // The run may have been interrupted while the child was still the gate
    // shell or the environment program.
    std::string digest = sha256_hex(*link);
    if (digest != executable_sha256 && digest != *authority.wrapper_sha256 && digest != *authority.environment_sha256)
        return fail("native_persisted_process_identity_mismatch");
    TRY_STATUS(stop_recorded_group(group, {"native_persisted_process_term_failed:", "native_persisted_process_kill_failed:",
                                           std::chrono::milliseconds(50), true, "native_persisted_process_survivors:"}));
    return members;
}

}  // namespace zembrook::process
