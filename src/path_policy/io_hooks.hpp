#pragma once
// The few system calls whose failures the layer must survive but a test
// cannot provoke on a healthy disk (a full disk, a failing fsync), and the
// clock the retries wait on. Production code always runs the real calls;
// tests swap in their own table to check error shapes and retry timing.

#include <sys/types.h>

#include <chrono>
#include <cstddef>

namespace zembrook {

struct IoHooks {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*mkdir)(const char* path, mode_t mode);
    std::chrono::steady_clock::time_point (*now)();
    void (*sleep_for)(std::chrono::nanoseconds duration);
};

const IoHooks& io_hooks();

// The real calls.
const IoHooks& real_io_hooks();

// Replaces the table until the returned guard is destroyed. Tests only; the
// table is read without a lock, so swap it while no other thread uses the
// layer.
class ScopedIoHooks {
public:
    explicit ScopedIoHooks(const IoHooks& hooks);
    ~ScopedIoHooks();
    ScopedIoHooks(const ScopedIoHooks&) = delete;
    ScopedIoHooks& operator=(const ScopedIoHooks&) = delete;

private:
    const IoHooks* previous_;
};

}  // namespace zembrook
