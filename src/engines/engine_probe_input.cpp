#include "engines/engine_probe_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/os_error.hpp"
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

}  // namespace zembrook::engines
