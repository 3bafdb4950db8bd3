#include "ipc/elastic_pool.hpp"

#include <cstdio>

#include "base/named_thread.hpp"

namespace zembrook::ipc {

ElasticPool::ElasticPool(std::string thread_name, std::chrono::milliseconds keep_idle)
    : thread_name_(std::move(thread_name)), keep_idle_(keep_idle) {}

ElasticPool::~ElasticPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    all_done_.wait(lock, [&] { return threads_ == 0; });
}

Status ElasticPool::post(Task& task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ >= queue_.size()) {
        wake_.notify_one();
        return {};
    }
    ++threads_;
    lock.unlock();
    auto thread = spawn_named_thread(thread_name_, [this] { work(); });
    if (thread) return {};  // detached: the thread ends itself when idle
    lock.lock();
    --threads_;
    all_done_.notify_all();
    if (threads_ > 0) return {};
    task = std::move(queue_.back());
    queue_.pop_back();
    return fail(thread.error());
}

std::size_t ElasticPool::threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void ElasticPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            Task task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // Tasks answer their own failures; one that throws past that
                // must not take the pool's thread (and the process) with it.
                std::fputs("command pool: a task ended by an exception\n", stderr);
            }
            lock.lock();
            continue;
        }
        if (stopping_) break;
        ++idle_;
        bool woken = wake_.wait_for(lock, keep_idle_, [&] { return !queue_.empty() || stopping_; });
        --idle_;
        if (!woken) break;
    }
    --threads_;
    all_done_.notify_all();
}

}  // namespace zembrook::ipc
