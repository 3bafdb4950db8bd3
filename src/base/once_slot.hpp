#pragma once
// A process-wide value that start-up sets once: the first value stays, a
// later attempt changes nothing, and readers get a copy.

#include <mutex>
#include <optional>
#include <utility>

namespace zembrook {

template <class T>
class OnceSlot {
public:
    // Answers whether this call set the value.
    bool set(T value) {
        std::lock_guard guard(lock_);
        if (value_) return false;
        value_ = std::move(value);
        return true;
    }
    std::optional<T> get() const {
        std::lock_guard guard(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;  // guards value_
    std::optional<T> value_;
};

}  // namespace zembrook
