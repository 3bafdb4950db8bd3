#pragma once
// A bounded queue with one named worker thread behind it: producers hand in
// records and return at once; the worker takes whatever is waiting as one
// batch and hands it to the handler. The worker starts with the first record.
//
// Limits: at most `limit` records wait; a record that finds the queue full is
// dropped, counted, and noted on standard error ("<name>_dropped:queue_full"
// for the first drop of a full spell, "product_events_dropped:<n>" once the
// worker catches up). When the worker cannot be started, every record is
// dropped with the line "<name>_thread_failed:<error>".

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/named_thread.hpp"
#include "codec/json.hpp"

namespace zembrook {

struct ProductRowRecord {
    enum class Kind { event, app_opened };
    Kind kind = Kind::event;
    std::filesystem::path db_path;
    std::string name;
    codec::Json properties;
};

class ProductRowQueue {
public:
    using Handler = std::function<void(std::span<ProductRowRecord> batch)>;

    ProductRowQueue(std::string thread_name, std::size_t limit, Handler handler);
    // Stops the worker after its current batch and joins it; records still
    // waiting are dropped. The program's own queue is never destroyed.
    ~ProductRowQueue();
    ProductRowQueue(const ProductRowQueue&) = delete;
    ProductRowQueue& operator=(const ProductRowQueue&) = delete;

    // Queues the record; false when it was dropped.
    bool push(ProductRowRecord record);

    // Waits up to `limit` until every record queued before the call has been
    // handled; true when so (also when nothing was queued).
    bool drain(std::chrono::milliseconds limit);

    // Records dropped since the queue was made.
    std::uint64_t dropped() const;
    // Records waiting now (not counting the batch being handled).
    std::size_t waiting() const;

private:
    void run();

    const std::string thread_name_;
    const std::size_t limit_;
    const Handler handler_;

    mutable std::mutex lock_;  // guards everything below
    std::condition_variable changed_;
    std::deque<ProductRowRecord> records_;
    std::uint64_t queued_ = 0;   // records ever accepted
    std::uint64_t handled_ = 0;  // records ever handed to the handler and finished
    std::uint64_t dropped_ = 0;
    std::uint64_t dropped_unreported_ = 0;
    bool full_noted_ = false;
    bool started_ = false;
    bool stopping_ = false;
    std::optional<std::string> start_error_;
    std::optional<NamedThread> worker_;
};

}  // namespace zembrook
