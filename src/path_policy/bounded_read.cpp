#include "path_policy/bounded_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/lock_files.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {

Result<std::string> read_rooted_file(const ProjectRootHandle& handle, std::string_view relative,
                                     std::uint64_t byte_limit, const StopCheck& stop) {
    constexpr std::string_view kTooLarge = "project_rooted_read_too_large";
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    UniqueFd fd(::openat(parent.dir.get(), parent.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(read_open_failed(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_read_metadata_failed", errno));
    if (is_special_file(st.st_mode)) return fail(std::string(kReadSpecialFileRejected));
    std::uint64_t reported = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    if (reported > byte_limit) return fail(std::string(kTooLarge));

    std::string bytes;
    bytes.reserve(reported);
    auto chunk = std::make_unique_for_overwrite<char[]>(kRootedChunkSize);
    std::uint64_t total = 0;
    while (true) {
        TRY_STATUS(run_stop_check(stop));
        ssize_t n = ::read(fd.get(), chunk.get(), kRootedChunkSize);
        if (n < 0) return fail(read_failed(errno));
        if (n == 0) return bytes;
        std::uint64_t next = 0;
        if (__builtin_add_overflow(total, static_cast<std::uint64_t>(n), &next) || next > byte_limit) {
            return fail(std::string(kTooLarge));
        }
        total = next;
        bytes.append(chunk.get(), static_cast<std::size_t>(n));
    }
}

}  // namespace zembrook
