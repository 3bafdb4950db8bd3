#include "ipc/command_work.hpp"

#include <fmt/format.h>

namespace zembrook::ipc {

namespace {
// Idle threads linger briefly so bursts of calls reuse them.
constexpr std::chrono::milliseconds kKeepIdle{10000};
}  // namespace

// Both pools live as long as the process: tasks may still be running while
// static objects are destroyed at exit.
ElasticPool& command_pool() {
    static auto* pool = new ElasticPool("command-task", kKeepIdle);
    return *pool;
}

ElasticPool& blocking_pool() {
    static auto* pool = new ElasticPool("command-blocking", kKeepIdle);
    return *pool;
}

std::uint64_t next_task_id() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::string job_failure_text(std::uint64_t task_id, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return fmt::format("task {} panicked with message \"{}\"", task_id, e.what());
    } catch (...) {
        return fmt::format("task {} panicked", task_id);
    }
}

}  // namespace zembrook::ipc
