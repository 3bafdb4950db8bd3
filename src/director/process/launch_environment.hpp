#pragma once
// What a coordinator is started with: the private folders below the support
// folder, the closed environment (exactly PATH, HOME, NODE_COMPILE_CACHE and
// ZEMBROOK_COORDINATOR_OWNED_PROCESS_GROUP, plus what the driver adds), and
// the start itself through the runner's spawn primitive in direct mode (no
// gate, so /proc/<pid>/exe names node at once): a new process group led by
// the coordinator, standard streams on close-on-exec pipes, signals at their
// defaults.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "director/process/coordinator_child.hpp"
#include "director/turn/director_failure.hpp"

namespace zembrook::director {

inline constexpr std::string_view kSessionBaseFolder = "codex-app-server-v1";
inline constexpr std::string_view kDirectorHomeFolder = "director-home-v1";
inline constexpr std::string_view kDirectorAccountFolder = "director-account-v1";
inline constexpr std::string_view kNodeCompileCacheFolder = "node-compile-cache";

// The coordinator's command before it starts: a program path, its arguments
// after argument 0, and its environment in the order it was set.
struct CoordinatorCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool env_cleared = false;
    void set_env(std::string name, std::string value);
};

// Letters, digits, "-", "." and "_" kept; each run of other characters one
// "-"; "-" stripped at both ends; "session" when nothing is left.
std::string safe_session_name(std::string_view key);

// Makes (when missing) and proves private each folder of the session tree
// (the base folder, "sessions", the session, "codex-home" and its "sqlite"
// and "log"), and the coordinator's "director-home-v1" and
// "node-compile-cache" beside the base folder. Each is made and opened
// relative to its parent's descriptor without following a link, proven a
// folder, and only then set to 0700 through its own descriptor, so a planted
// link is refused and its target's mode never touched.
// None when every folder is in place; else the turn's failure.
std::optional<DirectorFailure> prepare_session_tree(const std::filesystem::path& session_base,
                                                    std::string_view session_key);
// The failure record of a refused folder: "not_a_directory" for a link or a
// file in the way, otherwise by errno.
DirectorFailure session_storage_failure(int error_number, bool not_a_directory);

std::filesystem::path claude_exit_record_path(const std::filesystem::path& session_base, std::string_view session_key);

// Clears the inherited environment and sets the four variables, in order.
Status apply_coordinator_environment(CoordinatorCommand& command, const std::filesystem::path& support);

// "<support>/director-account-v1/auth.json" when it is a regular file (a
// link is none).
std::optional<std::filesystem::path> director_account_auth_file(const std::filesystem::path& support);

// The program's stage assets: "<resources>/stage-assets", empty when the
// resources folder cannot be found.
std::string stage_assets_folder();

// Starts the command with a standard-input pipe. Error:
// "local_director_spawn_failed:<system error>".
Result<process::StartedChild> spawn_coordinator(const CoordinatorCommand& command);

}  // namespace zembrook::director
