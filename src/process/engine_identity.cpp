#include "process/engine_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <variant>

#include "base/os_error.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::process {

FileIdentity file_identity_of(const struct ::stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.links = st.st_nlink;
    id.modified_seconds = st.st_mtim.tv_sec;
    id.modified_nanoseconds = st.st_mtim.tv_nsec;
    id.changed_seconds = st.st_ctim.tv_sec;
    id.changed_nanoseconds = st.st_ctim.tv_nsec;
    id.mode = st.st_mode;
    return id;
}

Result<FileIdentity> read_engine_file_identity(const std::filesystem::path& executable) {
    if (!executable.is_absolute()) return fail("native_godot_executable_path_invalid");
    struct ::stat st {};
    if (::lstat(executable.c_str(), &st) != 0) return fail("native_godot_executable_unavailable:" + last_os_error());
    if (S_ISLNK(st.st_mode)) return fail("native_godot_executable_link_refused");
    // /proc/<pid>/exe names the file by its real path: a link anywhere on the
    // way would make the later proof fail after the engine already ran.
    char real[PATH_MAX];
    if (::realpath(executable.c_str(), real) == nullptr)
        return fail("native_godot_executable_unavailable:" + last_os_error());
    if (executable.lexically_normal() != std::filesystem::path(real) || executable.string() != real)
        return fail("native_godot_executable_link_refused");

    UniqueFd fd(::open(executable.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail("native_godot_executable_unavailable:" + last_os_error());
    if (::fstat(fd.get(), &st) != 0) return fail("native_godot_executable_unavailable:" + last_os_error());
    if (!S_ISREG(st.st_mode)) return fail("native_godot_executable_not_regular");
    char magic[4] = {};
    ssize_t n = ::pread(fd.get(), magic, sizeof magic, 0);
    if (n != 4 || magic[0] != 0x7f || magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F')
        return fail("native_godot_executable_not_native");
    return file_identity_of(st);
}

EngineExpectation engine_expectation_of(const VerifiedGodot& godot) {
    auto launch = godot_executable(godot);
    bool developer = std::holds_alternative<DeveloperGodot>(godot.engine);
    return {std::move(launch.path), launch.identity, developer, std::move(launch.reverify)};
}

Status check_engine_unchanged(const EngineExpectation& engine) {
    auto now = TRY(read_engine_file_identity(engine.executable));
    if (now != engine.identity) return fail("native_godot_executable_identity_changed");
    return {};
}

}  // namespace zembrook::process
