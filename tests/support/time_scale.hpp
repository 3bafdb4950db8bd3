#pragma once
// One factor for every deadline a test sets: the environment variable
// ZEMBROOK_TEST_TIME_SCALE (default 1; a positive number, at most 100). A
// deadline only bounds how long a test waits for its event, so a larger one
// never changes what passes on a quiet machine. `make test` sets the factor
// above 1 when the machine has few cores or is already loaded; CTest's
// time-outs follow it (tests/CMakeLists.txt), and so do the page's Vitest and
// Playwright deadlines (app/build-support/testTime.mjs).
//
// Header-only so the stand-in programs under tests/fakes can use it without
// the test support library.

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace zembrook::test {

// ZEMBROOK_TEST_TIME_SCALE, read once; 1 when unset or not a number in
// (0, 100].
inline double time_scale() {
    static const double scale = [] {
        const char* text = std::getenv("ZEMBROOK_TEST_TIME_SCALE");
        if (!text || !*text) return 1.0;
        char* end = nullptr;
        double value = std::strtod(text, &end);
        if (*end != '\0' || !std::isfinite(value) || value <= 0 || value > 100) return 1.0;
        return value;
    }();
    return scale;
}

// `limit` multiplied by time_scale(), rounded up to a whole millisecond.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
        std::ceil(static_cast<double>(limit.count()) * time_scale())));
}

}  // namespace zembrook::test
