#include "path_policy/godot_config.hpp"

#include <sys/stat.h>

#include <limits>
#include <tuple>

#include "base/utf8.hpp"

namespace zembrook {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        std::size_t hit = text.find(from, at);
        if (hit == std::string::npos) break;
        out.append(text, at, hit - at);
        out += to;
        at = hit + from.size();
    }
    out.append(text, at);
    text = std::move(out);
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// (major, minor) of a version-like feature; none when either does not fit.
std::optional<std::pair<std::uint32_t, std::uint32_t>> version_pair(std::string_view feature) {
    std::size_t dot = feature.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::size_t end = dot + 1;
    while (end < feature.size() && feature[end] >= '0' && feature[end] <= '9') ++end;
    auto major = parse_u32(feature.substr(0, dot));
    auto minor = parse_u32(feature.substr(dot + 1, end - dot - 1));
    if (!major || !minor) return std::nullopt;
    return std::make_pair(*major, *minor);
}

}  // namespace

const GodotConfigSection* GodotConfig::section(std::string_view name) const {
    auto it = sections.find(name);
    return it == sections.end() ? nullptr : &it->second;
}

GodotConfig parse_godot_config_text(std::string_view text) {
    if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    GodotConfig config;
    GodotConfigSection* current = &config.top;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t newline = text.find('\n', at);
        std::string_view line =
            text.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
        at = newline == std::string_view::npos ? text.size() : newline + 1;
        // A '\r' before the break is white space, so trimming takes it too.
        line = trim_whitespace(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &config.sections[std::string(trim_whitespace(line.substr(1, line.size() - 2)))];
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string key(trim_whitespace(line.substr(0, equals)));
        (*current)[std::move(key)] = std::string(trim_whitespace(line.substr(equals + 1)));
    }
    return config;
}

std::string unescape_godot_string(std::string_view raw) {
    std::string_view trimmed = trim_whitespace(raw);
    if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
        trimmed = trimmed.substr(1, trimmed.size() - 2);
    }
    std::string text(trimmed);
    replace_all(text, "\\\"", "\"");
    replace_all(text, "\\\\", "\\");
    return text;
}

std::string quote_godot_string(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

namespace {

// "key=...", "key = ...": the key itself, not a longer key it begins.
bool is_key_line(std::string_view trimmed, std::string_view key) {
    if (!trimmed.starts_with(key)) return false;
    return trim_whitespace(trimmed.substr(key.size())).starts_with('=');
}

}  // namespace

std::string set_godot_config_value(std::string_view text, std::string_view section, std::string_view key,
                                   std::string_view raw_value) {
    const std::string_view ending = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::string setting = std::string(key) + "=" + std::string(raw_value);
    std::string out;
    out.reserve(text.size() + setting.size() + section.size() + 8);
    std::string current;  // before the first header: ""
    std::optional<std::size_t> below_header;
    bool written = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        const std::string_view whole = text.substr(at, end - at);
        std::string_view line = whole;
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view terminator = whole.substr(line.size());
        at = end;
        const std::string_view trimmed = trim_whitespace(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            current = std::string(trimmed.substr(1, trimmed.size() - 2));
            out += whole;
            if (current == section && !below_header) {
                if (terminator.empty()) out += ending;
                below_header = out.size();
            }
            continue;
        }
        if (current == section && is_key_line(trimmed, key)) {
            if (!written) {
                out += setting;
                out += terminator;
                written = true;
            }
            continue;
        }
        out += whole;
    }
    if (written) return out;
    if (section.empty()) return setting + std::string(ending) + out;
    if (below_header) {
        out.insert(*below_header, setting + std::string(ending));
        return out;
    }
    if (!out.empty()) {
        if (!out.ends_with('\n')) out += ending;
        if (!out.ends_with("\n\n") && !out.ends_with("\n\r\n")) out += ending;
    }
    out += "[";
    out += section;
    out += "]";
    out += ending;
    out += ending;
    out += setting;
    out += ending;
    return out;
}

std::optional<std::string> godot_config_string(const GodotConfigSection* section, std::string_view key) {
    if (section == nullptr) return std::nullopt;
    auto it = section->find(key);
    if (it == section->end()) return std::nullopt;
    std::string value = unescape_godot_string(it->second);
    if (trim_whitespace(value).empty()) return std::nullopt;
    return value;
}

bool is_version_like_feature(std::string_view piece) {
    std::size_t dot = piece.find('.');
    if (dot == std::string_view::npos || !all_digits(piece.substr(0, dot))) return false;
    return dot + 1 < piece.size() && piece[dot + 1] >= '0' && piece[dot + 1] <= '9';
}

std::optional<std::string> newest_engine_series(const std::set<std::string>& series) {
    // Rank 0 for a member whose numbers do not fit, so it loses to any that do.
    using Rank = std::tuple<int, std::uint32_t, std::uint32_t>;
    const std::string* best = nullptr;
    Rank best_rank{};
    for (const auto& member : series) {
        auto pair = version_pair(member);
        Rank rank = pair ? Rank{1, pair->first, pair->second} : Rank{0, 0, 0};
        // Ascending text order: on an equal rank the later member wins.
        if (best == nullptr || rank >= best_rank) {
            best = &member;
            best_rank = rank;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::optional<std::string> project_rendering_method(const GodotConfig& config) {
    const GodotConfigSection* rendering = config.section("rendering");
    if (rendering == nullptr) return std::nullopt;
    auto it = rendering->find("renderer/rendering_method");
    if (it == rendering->end()) return std::nullopt;
    std::string_view value = trim_whitespace(it->second);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

std::optional<std::int64_t> parse_config_version(std::string_view raw) {
    std::string_view text = trim_whitespace(raw);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!all_digits(text)) return std::nullopt;
    // Accumulate toward the sign so that the most negative value still fits.
    std::int64_t value = 0;
    for (char c : text) {
        int digit = c - '0';
        if (negative) {
            if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::int64_t project_config_version(const GodotConfig& config) {
    auto it = config.top.find("config_version");
    if (it == config.top.end()) return 5;
    return parse_config_version(it->second).value_or(5);
}

std::set<std::string> declared_engine_series(const GodotConfig& config) {
    std::set<std::string> series;
    const GodotConfigSection* application = config.section("application");
    if (application == nullptr) return series;
    auto it = application->find("config/features");
    if (it == application->end()) return series;
    std::string_view features = it->second;
    std::size_t at = 0;
    while (at <= features.size()) {
        std::size_t cut = features.find_first_of("\"(),", at);
        std::string_view piece =
            trim_whitespace(features.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
        if (is_version_like_feature(piece)) series.emplace(piece);
        if (cut == std::string_view::npos) break;
        at = cut + 1;
    }
    return series;
}

std::optional<std::uint64_t> path_modified_ms(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
    unsigned __int128 ms = static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000u +
                           static_cast<unsigned __int128>(st.st_mtim.tv_nsec) / 1'000'000u;
    if (ms > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

std::optional<std::string_view> path_parent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty() || path == "/") return std::nullopt;
    // A trailing "." component does not count as the last one.
    while (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
        path.remove_suffix(2);
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string_view();
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    if (parent.empty()) return std::string_view("/");
    return parent;
}

}  // namespace zembrook
