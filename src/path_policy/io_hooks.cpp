#include "path_policy/io_hooks.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace zembrook {
namespace {

const IoHooks kReal = {
    [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
    [](int fd) { return ::fsync(fd); },
    [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
    [] { return std::chrono::steady_clock::now(); },
    [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); },
};

std::atomic<const IoHooks*> g_hooks{&kReal};

}  // namespace

const IoHooks& io_hooks() { return *g_hooks.load(std::memory_order_acquire); }
const IoHooks& real_io_hooks() { return kReal; }

ScopedIoHooks::ScopedIoHooks(const IoHooks& hooks) : previous_(g_hooks.exchange(&hooks)) {}
ScopedIoHooks::~ScopedIoHooks() { g_hooks.store(previous_); }

}  // namespace zembrook
