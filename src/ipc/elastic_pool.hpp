#pragma once
// A pool of named threads that grows when every thread is busy and shrinks
// when threads stay idle. Command bodies block on processes and waits, and any
// number may run at once: a fixed pool could fill with bodies that wait on
// work queued behind them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace zembrook::ipc {

class ElasticPool {
public:
    using Task = std::move_only_function<void()>;

    ElasticPool(std::string thread_name, std::chrono::milliseconds keep_idle);
    // Waits for the tasks already posted and the threads running them.
    ~ElasticPool();
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    // Runs `task` on an idle thread, or on a new one when none is idle. When no
    // thread can be started the task waits for a busy thread; when there is
    // none, post fails and `task` is handed back unrun, so the caller can
    // still answer for it.
    Status post(Task& task);
    Status post(Task&& task) { return post(task); }

    std::size_t threads() const;

private:
    void work();

    std::string thread_name_;
    std::chrono::milliseconds keep_idle_;
    // Guards everything below.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable all_done_;
    std::deque<Task> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace zembrook::ipc
