#pragma once
// The two pools of the command surface: tasks of asynchronous commands, and
// the blocking jobs those tasks hand off (database, files, processes). Both
// grow on demand; their threads are named.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "base/result.hpp"
#include "ipc/elastic_pool.hpp"

namespace zembrook::ipc {

ElasticPool& command_pool();
ElasticPool& blocking_pool();

// "task N panicked with message \"...\"": how a job that ended by an
// exception is described after "command_work_failed:".
std::string job_failure_text(std::uint64_t task_id, std::exception_ptr error);
std::uint64_t next_task_id();

// Runs `job` on the blocking pool and waits for it. A job that ends by an
// exception, or that no thread can be started for, gives `failure_prefix`
// ("command_work_failed:" unless a command has its own) and the description
// of that failure.
template <class T>
Result<T> run_blocking(std::move_only_function<Result<T>()> job,
                       std::string_view failure_prefix = "command_work_failed:") {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    const std::uint64_t id = next_task_id();
    ElasticPool::Task task = [promise, id, prefix = std::string(failure_prefix), job = std::move(job)]() mutable {
        try {
            promise->set_value(job());
        } catch (...) {
            promise->set_value(fail(prefix + job_failure_text(id, std::current_exception())));
        }
    };
    auto posted = blocking_pool().post(task);
    if (!posted) return fail(std::string(failure_prefix) + posted.error());
    return future.get();
}

}  // namespace zembrook::ipc
