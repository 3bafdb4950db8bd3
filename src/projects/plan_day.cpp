#include "projects/plan_day.hpp"

#include <chrono>

#include <fmt/format.h>

namespace zembrook::projects {

namespace {

bool is_calendar_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < lengths[i]; ++k) {
            char c = text[starts[i] + k];
            if (c < '0' || c > '9') return false;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    std::chrono::year_month_day day{std::chrono::year(parts[0]), std::chrono::month(static_cast<unsigned>(parts[1])),
                                    std::chrono::day(static_cast<unsigned>(parts[2]))};
    return day.ok();
}

}  // namespace

Result<std::optional<std::string>> read_date_field(const codec::Json* value, std::string_view field) {
    if (!value || value->is_null()) return std::nullopt;
    if (const std::string* text = value->as_string(); text && is_calendar_day(*text)) return *text;
    std::string given = value->as_string() ? *value->as_string() : value->dump();
    return std::unexpected(fmt::format("bad_request: {} is a day as YYYY-MM-DD, not {}.", field, given));
}

}  // namespace zembrook::projects
