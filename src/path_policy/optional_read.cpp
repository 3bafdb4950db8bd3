#include "path_policy/optional_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {

Result<std::optional<std::string>> read_rooted_file_optional(const ProjectRootHandle& handle,
                                                             std::string_view relative, std::uint64_t byte_limit) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    // Non-blocking, so a named pipe is refused by kind instead of waited on.
    UniqueFd fd(::openat(parent.dir.get(), parent.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fail(rooted_os_error("project_rooted_optional_read_open_failed", errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_optional_read_metadata_failed", errno));
    if (!S_ISREG(st.st_mode)) return fail("project_rooted_optional_read_identity_invalid.kind");
    if (static_cast<std::uint64_t>(st.st_dev) != handle.device) {
        return fail("project_rooted_optional_read_identity_invalid.device");
    }
    if (st.st_uid != ::geteuid()) return fail("project_rooted_optional_read_identity_invalid.uid");
    if (st.st_nlink != 1) return fail("project_rooted_optional_read_identity_invalid.links");
    auto size = static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size);
    if (size > byte_limit) return fail("project_rooted_optional_read_identity_invalid.size");

    // One byte past the size is enough to learn that the file grew.
    std::string bytes(size + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(rooted_os_error("project_rooted_optional_read_failed", errno));
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled != size) return fail("project_rooted_optional_read_size_changed");
    bytes.resize(size);
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace zembrook
