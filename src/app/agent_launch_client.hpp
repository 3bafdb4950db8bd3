#pragma once
// The agent-launch client: the early mode by which an agent or a script asks
// the application to open a game or switch the agent connection, and waits
// for a plain answer on its terminal. It starts a second copy of the program
// (the messenger, which hands the request to the running application or
// becomes the application), waits for the answer file and prints it.
//
// Answer files live in a private per-user folder: under $XDG_RUNTIME_DIR
// when set, otherwise in a folder of the user's own under the temporary
// folder, refused when it belongs to someone else or is reached through a
// link. A shared world-writable folder would let another user read the
// answers or plant one.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/early_mode.hpp"
#include "base/result.hpp"

namespace zembrook {

// The private answer folder, created when missing: "Could not make <folder>:
// <reason>" when it cannot be made or is not the user's own.
Result<std::filesystem::path> agent_launch_answer_folder();

// The folder rule for given variable values (nullopt: unset).
std::filesystem::path agent_launch_answer_folder_for(std::optional<std::string_view> xdg_runtime_dir,
                                                     const std::filesystem::path& temp_folder, unsigned uid);

// Makes `folder` (its parent must exist) or accepts it when it is already a
// real folder of this user; leaves it with mode 0700.
Status ensure_private_folder(const std::filesystem::path& folder);

// Writes an answer so that it appears whole and only when no file of that
// name exists yet ("agent_launch_answer_exists" otherwise).
Status write_agent_launch_answer(const std::filesystem::path& file, std::string_view json);

// The lines the client prints for a successful answer (each ends with a
// line feed), or the failure line for an answer whose `ok` is not true.
struct AgentLaunchReport {
    int exit_status = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};
AgentLaunchReport report_agent_launch_answer(std::string_view answer_json);

struct AgentLaunchClientOptions {
    std::filesystem::path messenger;      // program to start; this executable when empty
    std::filesystem::path answer_folder;  // agent_launch_answer_folder() when empty
    std::chrono::milliseconds answer_timeout = std::chrono::minutes(15);
    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(250);
};

// The client's work for given arguments (program name first) and working
// folder; nothing when the arguments are no request or name an answer file.
std::optional<AgentLaunchReport> run_agent_launch_client(std::span<const std::string> args,
                                                         const std::filesystem::path& working_folder,
                                                         const AgentLaunchClientOptions& options = {});

// The early mode: runs the client for this process and prints its report.
EarlyModeResult agent_launch_client(std::span<const std::string> args);

}  // namespace zembrook
