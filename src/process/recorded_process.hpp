#pragma once
// Stopping a process group that an earlier run of the program recorded (in
// an operation journal or a release export's journal). Process ids are
// reused, so nothing is signalled before the recorded id is shown to lead a
// live group, to have the recorded start identity and to run the recorded
// executable. Both answer the members found before the first signal (empty
// when the group was already gone).

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zembrook::process {

// For an operation journal's record. Errors: "native_operation_process_identity_mismatch",
// "native_operation_process_identity_unavailable", "native_operation_process_executable_mismatch",
// "native_operation_process_signal_failed:", "native_operation_process_survived",
// and the group query's and start identity's texts.
Result<std::vector<pid_t>> signal_operation_process(pid_t group, const std::string& start_identity,
                                                    const std::filesystem::path& executable);

// The digests of the runner's wrapper programs, recorded with an export's
// process: the gate shell's and the environment program's path digests.
struct RunnerAuthority {
    std::optional<std::string> wrapper_sha256;
    std::optional<std::string> environment_sha256;
};

// The digests the runner's wrappers have on this machine ("/bin/sh",
// "/usr/bin/env"), for journals to record.
RunnerAuthority current_runner_authority();

// For a release export's record. Errors begin "native_persisted_process_".
Result<std::vector<pid_t>> terminate_persisted_process(pid_t group, const std::string& executable_sha256,
                                                       const RunnerAuthority& authority,
                                                       const std::string& start_identity);

}  // namespace zembrook::process
