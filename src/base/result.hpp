#pragma once
// The error model of the whole program: a fallible operation returns its
// value or the system's error text, a snake_case code, a colon and the
// detail ("code:detail"). Crashes are kept for broken invariants.

#include <expected>
#include <string>
#include <utility>

namespace zembrook {

// A class of its own rather than an alias of std::expected, because
// libstdc++ (g++ 12) does not mark std::expected [[nodiscard]]. Marking the
// type, not each function, makes every dropped Result a warning (an error
// under -Werror): free functions, members, lambdas, std::function and
// function pointers alike, with nothing to remember on a new function.
// Dropping one on purpose is written `(void)call();` with the reason beside
// it. Everything std::expected does, Result does; the monadic members
// (and_then, transform) still answer a plain std::expected, which converts
// back implicitly but is not itself marked, so keep it as a Result. The few
// functions that answer std::expected with another error type carry
// [[nodiscard]] on their own declarations.
template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
    using Base = std::expected<T, std::string>;

public:
    using Base::Base;
    using Base::operator=;
    Result() = default;
    Result(const Base& other) : Base(other) {}
    Result(Base&& other) : Base(std::move(other)) {}
};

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
