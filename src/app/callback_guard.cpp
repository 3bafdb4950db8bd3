#include "app/callback_guard.hpp"

#include <cstdio>
#include <exception>

namespace zembrook::app {

std::string current_exception_text() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "unknown exception";
        }
    } catch (...) {
        // Not even the text could be made (memory ran out).
        return {};
    }
}

void report_unhandled_exception(std::string_view where) noexcept {
    std::string what = current_exception_text();
    std::fprintf(stderr, "unhandled_exception:%.*s:%s\n", static_cast<int>(where.size()), where.data(), what.c_str());
}

}  // namespace zembrook::app
