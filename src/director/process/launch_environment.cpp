#include "director/process/launch_environment.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/app_folders.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::director {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStoragePrefix = "codex_app_server_storage_unsafe_after_codex_app_server_storage_";

bool kept_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// One folder below an open parent: made with mode 0700 when missing,
// opened without following a link, proven a folder, then set to 0700.
struct FolderStep {
    UniqueFd fd;
    int error = 0;
    bool not_a_directory = false;
};

FolderStep private_folder_at(int parent, const std::string& name) {
    FolderStep step;
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        step.error = errno;
        return step;
    }
    int fd;
    do {
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        step.error = errno;
        step.not_a_directory = errno == ELOOP || errno == ENOTDIR;
        return step;
    }
    step.fd.reset(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        step.error = errno;
        return step;
    }
    if (!S_ISDIR(info.st_mode)) {
        step.not_a_directory = true;
        return step;
    }
    int rc;
    do {
        rc = ::fchmod(fd, 0700);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) step.error = errno;
    return step;
}

}  // namespace

void CoordinatorCommand::set_env(std::string name, std::string value) {
    for (auto& [key, current] : env)
        if (key == name) {
            current = std::move(value);
            return;
        }
    env.emplace_back(std::move(name), std::move(value));
}

std::string safe_session_name(std::string_view key) {
    std::string name;
    bool in_run = false;
    for (char c : key) {
        if (kept_character(c)) {
            name.push_back(c);
            in_run = false;
        } else if (!in_run) {
            name.push_back('-');
            in_run = true;
        }
    }
    auto first = name.find_first_not_of('-');
    if (first == std::string::npos) return "session";
    auto last = name.find_last_not_of('-');
    return name.substr(first, last - first + 1);
}

DirectorFailure session_storage_failure(int error_number, bool not_a_directory) {
    DirectorFailure failure = DirectorFailure::from_code(kUnavailableCode);
    failure.phase = "starting_app_server";
    std::string diagnostic(kStoragePrefix);
    if (not_a_directory) {
        diagnostic += "assert_not_a_private_directory";
    } else {
        const bool refused = error_number == EACCES || error_number == EPERM || error_number == 5 || error_number == 1314;
        diagnostic += std::string("errno_") + (refused ? "eperm" : "absent") + "_mkdir";
    }
    failure.diagnostic_code = std::move(diagnostic);
    return failure;
}

std::optional<DirectorFailure> prepare_session_tree(const fs::path& session_base, std::string_view session_key) {
    auto refuse = [](int error_number, bool not_a_directory) -> std::optional<DirectorFailure> {
        return session_storage_failure(error_number, not_a_directory);
    };
    const fs::path support = session_base.parent_path();
    UniqueFd parent(::open(support.empty() ? "." : support.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return refuse(errno, errno == ENOTDIR);

    for (std::string_view own : {kDirectorHomeFolder, kNodeCompileCacheFolder}) {
        FolderStep step = private_folder_at(parent.get(), std::string(own));
        if (step.not_a_directory || step.error) return refuse(step.error, step.not_a_directory);
    }
    const std::string names[] = {session_base.filename().string(), "sessions", safe_session_name(session_key),
                                 "codex-home", "sqlite"};
    UniqueFd current = std::move(parent);
    for (const auto& name : names) {
        FolderStep step = private_folder_at(current.get(), name);
        if (step.not_a_directory || step.error) return refuse(step.error, step.not_a_directory);
        if (name == "sqlite") {
            // "log" sits beside "sqlite" in "codex-home".
            FolderStep log = private_folder_at(current.get(), "log");
            if (log.not_a_directory || log.error) return refuse(log.error, log.not_a_directory);
            break;
        }
        current = std::move(step.fd);
    }
    return std::nullopt;
}

fs::path claude_exit_record_path(const fs::path& session_base, std::string_view session_key) {
    return session_base / "sessions" / safe_session_name(session_key) / "claude-code" / "exit.json";
}

Status apply_coordinator_environment(CoordinatorCommand& command, const fs::path& support) {
    command.env.clear();
    command.env_cleared = true;
    command.set_env("NODE_COMPILE_CACHE", (support / kNodeCompileCacheFolder).string());
    command.set_env("PATH", "/usr/bin:/bin");
    command.set_env("HOME", (support / kDirectorHomeFolder).string());
    command.set_env("ZEMBROOK_COORDINATOR_OWNED_PROCESS_GROUP", "1");
    return {};
}

std::optional<fs::path> director_account_auth_file(const fs::path& support) {
    fs::path file = support / kDirectorAccountFolder / "auth.json";
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return file;
}

std::string stage_assets_folder() {
    auto resources = install_resources_folder();
    if (!resources) return {};
    return (*resources / "stage-assets").string();
}

Result<process::StartedChild> spawn_coordinator(const CoordinatorCommand& command) {
    process::SpawnRequest request;
    request.program = command.program.string();
    request.argv.push_back(command.program.string());
    for (const auto& arg : command.args) request.argv.push_back(arg);
    for (const auto& [name, value] : command.env) request.envp.push_back(name + "=" + value);
    request.stdin_pipe = true;
    request.output = process::SpawnRequest::Output::capture;
    auto child = process::spawn_child(request);
    if (!child) return fail("local_director_spawn_failed:" + child.error());
    return std::move(*child);
}

}  // namespace zembrook::director
