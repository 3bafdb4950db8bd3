#include "diagnostics/server_clock.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace zembrook {

namespace {

constexpr std::int64_t kUnknown = INT64_MIN;
std::atomic<std::int64_t> offset{kUnknown};

int two_digits(std::string_view s, std::size_t at) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

}  // namespace

std::optional<std::int64_t> server_clock_offset() {
    std::int64_t v = offset.load();
    if (v == kUnknown) return std::nullopt;
    return v;
}

void set_server_clock_offset(std::optional<std::int64_t> seconds) { offset.store(seconds.value_or(kUnknown)); }

std::optional<std::int64_t> parse_http_date(std::string_view s) {
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT", 29 characters.
    static constexpr std::array<std::string_view, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (s.size() != 29 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' ||
        s[22] != ':' || s.substr(25) != " GMT")
        return std::nullopt;
    bool day_ok = false;
    for (auto d : kDays) day_ok = day_ok || s.substr(0, 3) == d;
    int month = -1;
    for (int m = 0; m < 12; ++m)
        if (s.substr(8, 3) == kMonths[m]) month = m;
    int day = two_digits(s, 5), hi = two_digits(s, 12), lo = two_digits(s, 14);
    int hour = two_digits(s, 17), minute = two_digits(s, 20), second = two_digits(s, 23);
    if (!day_ok || month < 0 || day < 1 || day > 31 || hi < 0 || lo < 0 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = hi * 100 + lo - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm));
}

void note_server_clock(std::optional<std::string_view> date_header) {
    if (!date_header) return;
    auto server = parse_http_date(*date_header);
    if (!server) return;
    auto local_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Truncated toward zero: a difference of 300.9 seconds either way is 300.
    set_server_clock_offset((local_ms - *server * 1000) / 1000);
}

}  // namespace zembrook
