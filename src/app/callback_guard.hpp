#pragma once
// The shell calls the program's handlers from GTK's loop, through C frames
// that an exception must never cross, and the exit sequence's steps must each
// run even when an earlier one failed. Both run inside `guarded`: what the
// body throws stops there and is told on standard error as
// "unhandled_exception:<where>:<what>"; a body with an answer gives
// `fallback` instead.

#include <string>
#include <string_view>
#include <utility>

namespace zembrook::app {

// Inside a catch handler: the exception being handled, its what() or
// "unknown exception".
std::string current_exception_text() noexcept;

// Inside a catch handler: writes "unhandled_exception:<where>:<what>".
void report_unhandled_exception(std::string_view where) noexcept;

template <class F>
void guarded(std::string_view where, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        report_unhandled_exception(where);
    }
}

template <class T, class F>
T guarded(std::string_view where, T fallback, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        report_unhandled_exception(where);
        return fallback;
    }
}

}  // namespace zembrook::app
