#pragma once
// The error model of the whole program: a fallible operation returns its
// value or the system's error text, a snake_case code, a colon and the
// detail ("code:detail"). Crashes are kept for broken invariants.

#include <expected>
#include <string>
#include <utility>

namespace zembrook {

template <class T>
using Result = std::expected<T, std::string>;

// A fallible operation with nothing to return.
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace zembrook

// Unwraps a Result or returns its error from the enclosing function, so that
// fallible code reads top to bottom. A GNU statement expression: g++ and clang.
#define TRY(expr)                                                         \
    ({                                                                    \
        auto _zb_try = (expr);                                            \
        if (!_zb_try) return std::unexpected(std::move(_zb_try.error())); \
        std::move(_zb_try).value();                                       \
    })

// TRY for a Status (no value to unwrap).
#define TRY_STATUS(expr)                                                  \
    do {                                                                  \
        auto _zb_try = (expr);                                            \
        if (!_zb_try) return std::unexpected(std::move(_zb_try.error())); \
    } while (0)
