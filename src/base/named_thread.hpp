#pragma once
// Threads with names. Every thread of the program has one: the kernel keeps
// only its first 15 bytes, so the full name is kept here for crash records.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

class NamedThread {
public:
    NamedThread() = default;
    NamedThread(NamedThread&&) noexcept;
    NamedThread& operator=(NamedThread&&) noexcept;
    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;
    // A still-joinable thread is detached, never terminated: background work
    // owns copies of its inputs and may outlive the handle.
    ~NamedThread();

    bool joinable() const;
    void join();
    void detach();

private:
    friend Result<NamedThread> spawn_named_thread(std::string, std::move_only_function<void()>, std::size_t);
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// Starts `body` on a new thread called `name`. A stack size of 0 takes the
// system default. Fails with the system's error text when the thread cannot
// be started; callers report that on standard error and do not retry.
Result<NamedThread> spawn_named_thread(std::string name, std::move_only_function<void()> body,
                                       std::size_t stack_size = 0);

// The full name of the calling thread ("main" for the process's first thread
// unless renamed, otherwise the kernel's name when it was not started here).
std::string current_thread_name();

// Names the calling thread (used for the main thread and for pool threads).
void set_current_thread_name(std::string_view name);

// The full name given to the calling thread here, or null when it was given
// none. It allocates nothing, so a crash handler may call it.
const char* given_thread_name() noexcept;

}  // namespace zembrook
