#include "state/sort_orders.hpp"

#include <chrono>

#include "base/utf8.hpp"

namespace zembrook {
namespace {

bool is_warning(const codec::Json& element) {
    const auto* kind = element.find("kind");
    return kind != nullptr && kind->as_string() != nullptr && *kind->as_string() == "warning";
}

// A count that is a non-negative integer, or none.
std::optional<std::uint64_t> usable_count(const codec::Json& element) {
    const auto* count = element.find("count");
    // Only a number written as a whole non-negative integer: 2.0 and -1 are not.
    if (count == nullptr) return std::nullopt;
    return count->as_u64();
}

const std::string* text_member(const codec::Json& element, std::string_view key) {
    const auto* value = element.find(key);
    return value != nullptr ? value->as_string() : nullptr;
}

std::size_t count_of(std::string_view text, std::string_view separators) {
    std::size_t n = 0;
    for (char c : text)
        if (separators.find(c) != std::string_view::npos) ++n;
    return n;
}

bool parse_digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

bool playtest_error_before(const codec::Json& a, const codec::Json& b) {
    bool a_warning = is_warning(a);
    bool b_warning = is_warning(b);
    if (a_warning != b_warning) return !a_warning;
    auto a_count = usable_count(a);
    if (!a_count) return false;
    auto b_count = usable_count(b);
    if (!b_count) return true;
    return *a_count > *b_count;
}

bool reproduction_before(const codec::Json& a, const codec::Json& b) {
    const auto* a_time = text_member(a, "finishedAt");
    if (a_time == nullptr) return false;
    const auto* b_time = text_member(b, "finishedAt");
    return b_time == nullptr || *b_time < *a_time;
}

std::string frustration_signal_label(const codec::Json& signal, const ControlNamer& describe_hit_control) {
    std::string control = describe_hit_control(signal);
    const auto* kind_text = text_member(signal, "kind");
    auto kind = kind_text != nullptr ? trim_whitespace(*kind_text) : std::string_view();
    if (kind.empty()) return control;
    if (kind == "dead") return "dead click on " + control;
    if (kind == "rage") return "rage clicks on " + control;
    if (kind == "thrash") return "thrashed cursor on " + control;
    return std::string(kind) + " on " + control;
}

int rank_frustration_signal(std::string_view label) {
    if (label.starts_with("dead click")) return 0;
    if (label.starts_with("rage clicks")) return 1;
    return 2;
}

bool session_frustration_before(const codec::Json& a, const codec::Json& b, const ControlNamer& describe_hit_control) {
    return rank_frustration_signal(frustration_signal_label(a, describe_hit_control)) <
           rank_frustration_signal(frustration_signal_label(b, describe_hit_control));
}

std::vector<std::string> builds_in_first_appearance(const std::vector<BuildFrustration>& findings) {
    std::vector<std::string> builds;
    for (const auto& f : findings)
        if (std::find(builds.begin(), builds.end(), f.build) == builds.end()) builds.push_back(f.build);
    return builds;
}

bool build_frustration_before(const std::vector<std::string>& builds, const BuildFrustration& a,
                              const BuildFrustration& b) {
    auto a_place = std::find(builds.begin(), builds.end(), a.build) - builds.begin();
    auto b_place = std::find(builds.begin(), builds.end(), b.build) - builds.begin();
    if (a_place != b_place) return a_place < b_place;
    return rank_frustration_signal(a.label) < rank_frustration_signal(b.label);
}

bool research_report_before(const codec::Json& a, const codec::Json& b) {
    const auto* a_time = text_member(a, "createdAt");
    const auto* b_time = text_member(b, "createdAt");
    std::string_view a_text = a_time != nullptr ? std::string_view(*a_time) : std::string_view();
    std::string_view b_text = b_time != nullptr ? std::string_view(*b_time) : std::string_view();
    return b_text < a_text;
}

std::optional<Instant> parse_rfc3339_instant(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM); "t" and a space also separate.
    int year, month, day, hour, minute, second;
    if (t.size() < 20 || !parse_digits(t, 0, 4, year) || t[4] != '-' || !parse_digits(t, 5, 2, month) || t[7] != '-' ||
        !parse_digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !parse_digits(t, 11, 2, hour) ||
        t[13] != ':' || !parse_digits(t, 14, 2, minute) || t[16] != ':' || !parse_digits(t, 17, 2, second))
        return std::nullopt;
    std::size_t at = 19;
    std::uint32_t nanos = 0;
    if (at < t.size() && t[at] == '.') {
        ++at;
        std::size_t digits = 0;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(t[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
        for (std::size_t k = digits; k < 9; ++k) nanos *= 10;
    }
    std::int64_t offset_seconds = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        int offset_hours, offset_minutes;
        if (!parse_digits(t, at + 1, 2, offset_hours) || at + 3 >= t.size() || t[at + 3] != ':' ||
            !parse_digits(t, at + 4, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59)
            return std::nullopt;
        offset_seconds = (offset_hours * 3600 + offset_minutes * 60) * (t[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != t.size()) return std::nullopt;
    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day))};
    // A leap second (60) names the same instant as the next second's start.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::int64_t days = sys_days(date).time_since_epoch().count();
    std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
    return Instant{seconds, nanos};
}

bool asset_library_key_before(std::string_view a_added_at, std::string_view a_id, std::string_view b_added_at,
                              std::string_view b_id) {
    auto a_instant = parse_rfc3339_instant(a_added_at);
    auto b_instant = parse_rfc3339_instant(b_added_at);
    if (a_instant != b_instant) return a_instant > b_instant;
    return a_id < b_id;
}

namespace {

// Fewer separators first, then byte order; `deepest_first` reverses both.
bool by_depth_then_bytes(std::string_view a, std::string_view b, std::string_view separators, bool deepest_first) {
    auto a_depth = count_of(a, separators);
    auto b_depth = count_of(b, separators);
    if (a_depth != b_depth) return deepest_first ? a_depth > b_depth : a_depth < b_depth;
    return deepest_first ? b < a : a < b;
}

}  // namespace

bool shallow_path_before(std::string_view a, std::string_view b) { return by_depth_then_bytes(a, b, "/", false); }

bool deep_path_before(std::string_view a, std::string_view b) { return by_depth_then_bytes(a, b, "/", true); }

bool zip_path_before(std::string_view a, std::string_view b) { return by_depth_then_bytes(a, b, "/\\", false); }

bool dir_entry_name_before(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.filename().native() < b.filename().native();
}

bool blender_slot_before(const BlenderSlotStamp& a, const BlenderSlotStamp& b) {
    std::pair<std::int64_t, std::uint32_t> a_stamp, b_stamp;
    {
        std::lock_guard lock(a.lock);
        a_stamp = {a.seconds, a.nanoseconds};
    }
    {
        std::lock_guard lock(b.lock);
        b_stamp = {b.seconds, b.nanoseconds};
    }
    return a_stamp < b_stamp;
}

std::string normal_form_of_name(std::string_view name) {
    std::string normal;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') normal += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) normal += c;
    }
    return normal;
}

bool matching_name_first(std::string_view wanted, std::string_view a, std::string_view b) {
    return normal_form_of_name(a) == wanted && normal_form_of_name(b) != wanted;
}

}  // namespace zembrook
