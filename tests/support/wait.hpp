#pragma once
// Waiting for an event a test cannot be told of directly: the condition is
// checked every few milliseconds until it holds or the deadline passes.

#include <chrono>
#include <functional>

#include "support/time_scale.hpp"

namespace zembrook::test {

// True once `done` returns true; false when scaled(`limit`) passed first.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace zembrook::test
