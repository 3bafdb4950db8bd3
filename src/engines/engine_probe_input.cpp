#include "engines/engine_probe_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "base/app_folders.hpp"
#include "base/os_error.hpp"
#include "engines/engine_rows.hpp"
#include "engines/startup.hpp"
#include "path_policy/owned_fd.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook::engines {

Result<EngineFileKey> read_engine_file_key(const std::filesystem::path& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
    return EngineFileKey{path, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

Result<std::string> hash_engine_executable(const std::filesystem::path& path) {
    // Non-blocking, so a pipe put where the engine was never holds the caller.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::unexpected(last_os_error());
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_os_error());
    if (!S_ISREG(st.st_mode)) return std::unexpected(os_error_text(EINVAL));
    return sha256_of_open_file(fd.get());
}

Result<ReadGodotEngine> verified_engine_of(const EngineVersionRead& read) {
    char real[PATH_MAX];
    if (::realpath(read.executable.c_str(), real) == nullptr)
        return fail("native_godot_executable_unavailable:" + last_os_error());
    const std::filesystem::path canonical(real);
    auto identity = TRY(process::read_engine_file_identity(canonical));
    if (identity != read.identity) return fail("developer_godot_identity_changed");
    VerifiedGodot verified{DeveloperGodot{canonical, identity}};
    return ReadGodotEngine{process::engine_expectation_of(verified), format_godot_version(read.version),
                           read.version.major, read.version.minor, read.version.dotnet};
}

Result<ReadGodotEngine> read_verified_godot_engine(const std::filesystem::path& engine) {
    auto read = TRY(read_godot_version(engine));
    return verified_engine_of(read);
}

EngineWorkFolders recorded_engine_work_folders() {
    EngineWorkFolders folders;
    folders.data = engine_probe_folder();
    folders.runtime = read_resources_folder();
    if (!folders.runtime) {
        auto installed = install_resources_folder();
        if (installed) folders.runtime = *installed;
    }
    return folders;
}

}  // namespace zembrook::engines
