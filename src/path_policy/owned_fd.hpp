#pragma once
// Owned file and directory descriptors. Every descriptor the project file
// layer opens is held by one of these, so that no failure path can leak one.

#include <dirent.h>

#include <utility>

namespace zembrook {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    // Closes now and reports the close's errno (0 on success).
    int close_checked();

private:
    int fd_ = -1;
};

// A directory stream that owns its descriptor once made.
class DirStream {
public:
    DirStream() = default;
    explicit DirStream(DIR* dir) : dir_(dir) {}
    DirStream(DirStream&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
    DirStream& operator=(DirStream&& other) noexcept {
        if (this != &other) {
            close_checked();
            dir_ = std::exchange(other.dir_, nullptr);
        }
        return *this;
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    ~DirStream() { close_checked(); }

    DIR* get() const { return dir_; }
    int fd() const;
    explicit operator bool() const { return dir_ != nullptr; }
    // Closes now and reports the close's errno (0 on success, also when
    // nothing was open).
    int close_checked();

private:
    DIR* dir_ = nullptr;
};

// Turns an owned folder descriptor into a stream. On failure the descriptor
// is closed and errno is kept for the caller.
DirStream open_dir_stream(UniqueFd fd);

}  // namespace zembrook
