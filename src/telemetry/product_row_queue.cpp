#include "telemetry/product_row_queue.hpp"

#include <cstdio>
#include <vector>

namespace zembrook {

ProductRowQueue::ProductRowQueue(std::string thread_name, std::size_t limit, Handler handler)
    : thread_name_(std::move(thread_name)), limit_(limit), handler_(std::move(handler)) {}

ProductRowQueue::~ProductRowQueue() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_ && worker_->joinable()) worker_->join();
}

bool ProductRowQueue::push(ProductRowRecord record) {
    std::string line;
    bool accepted = false;
    {
        std::lock_guard guard(lock_);
        if (!started_) {
            started_ = true;
            auto worker = spawn_named_thread(thread_name_, [this] { run(); });
            if (worker) worker_.emplace(std::move(*worker));
            else start_error_ = worker.error();
        }
        if (start_error_) {
            ++dropped_;
            line = record.name + "_thread_failed:" + *start_error_;
        } else if (stopping_) {
            ++dropped_;
            line = record.name + "_thread_failed:sender_gone";
        } else if (records_.size() >= limit_) {
            ++dropped_;
            ++dropped_unreported_;
            if (!full_noted_) line = record.name + "_dropped:queue_full";
            full_noted_ = true;
        } else {
            records_.push_back(std::move(record));
            ++queued_;
            accepted = true;
        }
    }
    if (accepted) changed_.notify_all();
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    return accepted;
}

bool ProductRowQueue::drain(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    const std::uint64_t target = queued_;
    return changed_.wait_for(guard, limit, [&] { return handled_ >= target; });
}

std::uint64_t ProductRowQueue::dropped() const {
    std::lock_guard guard(lock_);
    return dropped_;
}

std::size_t ProductRowQueue::waiting() const {
    std::lock_guard guard(lock_);
    return records_.size();
}

void ProductRowQueue::run() {
    std::vector<ProductRowRecord> batch;
    for (;;) {
        std::uint64_t report = 0;
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [&] { return stopping_ || !records_.empty(); });
            if (stopping_) return;
            batch.assign(std::make_move_iterator(records_.begin()), std::make_move_iterator(records_.end()));
            records_.clear();
            report = std::exchange(dropped_unreported_, 0);
            full_noted_ = false;
        }
        if (report > 0) std::fprintf(stderr, "product_events_dropped:%llu\n", static_cast<unsigned long long>(report));
        handler_(batch);
        {
            std::lock_guard guard(lock_);
            handled_ += batch.size();
        }
        batch.clear();
        changed_.notify_all();
    }
}

}  // namespace zembrook
