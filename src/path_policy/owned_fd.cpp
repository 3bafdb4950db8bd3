#include "path_policy/owned_fd.hpp"

#include <cerrno>
#include <unistd.h>

namespace zembrook {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

int UniqueFd::close_checked() {
    if (fd_ < 0) return 0;
    int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
}

int DirStream::fd() const { return dir_ != nullptr ? ::dirfd(dir_) : -1; }

int DirStream::close_checked() {
    if (dir_ == nullptr) return 0;
    int saved = errno;
    int rc = ::closedir(std::exchange(dir_, nullptr));
    int result = rc == 0 ? 0 : errno;
    errno = saved;
    return result;
}

DirStream open_dir_stream(UniqueFd fd) {
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) {
        int saved = errno;
        fd.reset();
        errno = saved;
        return DirStream();
    }
    fd.release();
    return DirStream(dir);
}

}  // namespace zembrook
