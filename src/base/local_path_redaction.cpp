#include "base/local_path_redaction.hpp"

#include <optional>

#include "base/paths.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kMarker = "[path]";

enum class PathKind { none, drive, other };

PathKind local_path_kind(std::string_view rest) {
    if (rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == ':' && (rest[2] == '/' || rest[2] == '\\'))
        return PathKind::drive;
    if (!rest.empty() && rest[0] == '/') return PathKind::other;
    if (rest.starts_with("\\\\")) return PathKind::other;
    if (rest.size() >= 6 && ascii_lower(rest.substr(0, 6)) == "file:/") return PathKind::other;
    return PathKind::none;
}

// Length of a web address starting here, up to the next white space.
std::size_t url_token_length(std::string_view rest) {
    std::size_t scheme = 0;
    while (scheme < rest.size() && scheme <= 16) {
        char c = rest[scheme];
        if (is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') ++scheme;
        else break;
    }
    if (scheme < 2 || scheme > 16 || !is_ascii_letter(rest[0])) return 0;
    if (rest.substr(scheme, 3) != "://") return 0;
    if (ascii_lower(rest.substr(0, scheme)) == "file") return 0;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t next = pos;
        if (is_unicode_whitespace(next_char(rest, next))) break;
        pos = next;
    }
    return pos;
}

std::optional<char> closer_of(char32_t before) {
    switch (before) {
        case '"': return '"';
        case '\'': return '\'';
        case '(': return ')';
        case '<': return '>';
        case '[': return ']';
        case '{': return '}';
        default: return std::nullopt;
    }
}

// Where a redacted path ends, given the character just before it.
std::size_t local_path_end(std::string_view line, std::size_t start, std::optional<char32_t> before, PathKind kind) {
    std::optional<char> closer = before ? closer_of(*before) : std::nullopt;
    if (closer) {
        std::size_t found = line.find(*closer, start + 1);
        if (found != std::string_view::npos) return found;
    } else if (kind == PathKind::drive) {
        std::size_t found = line.find_first_of("?*:\"<>|", start + 3);
        if (found != std::string_view::npos) return found;
    }
    // Paths may hold spaces, so an unwrapped one takes the rest of the line;
    // only a trailing system error number is worth keeping.
    constexpr std::string_view kOsError = " (os error ";
    std::size_t os = line.find(kOsError, start);
    if (os != std::string_view::npos) {
        std::string_view tail = line.substr(os + kOsError.size());
        std::size_t i = 0;
        if (i < tail.size() && tail[i] == '-') ++i;
        std::size_t digits = i;
        while (i < tail.size() && is_ascii_digit(tail[i])) ++i;
        if (i > digits && i + 1 == tail.size() && tail[i] == ')') return os;
    }
    return line.size();
}

}  // namespace

std::string redact_local_paths_in_line(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::string_view rest = line.substr(pos);
        std::optional<char32_t> previous;
        if (pos > 0) previous = char_before(line, pos);
        if (!previous || !is_path_word_char(*previous)) {
            auto [godot, scheme_length] = match_godot_path_scheme(rest);
            if (godot) {
                out.append(rest.substr(0, scheme_length));
                pos += scheme_length;
                continue;
            }
            if (PathKind kind = local_path_kind(rest); kind != PathKind::none) {
                out.append(kMarker);
                pos = local_path_end(line, pos, previous, kind);
                continue;
            }
            if (std::size_t url = url_token_length(rest); url > 0) {
                out.append(rest.substr(0, url));
                pos += url;
                continue;
            }
        }
        std::size_t start = pos;
        next_char(line, pos);
        out.append(line.substr(start, pos - start));
    }
    return out;
}

std::string redact_local_paths(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t newline = text.find('\n', start);
        std::string_view line = text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.append(redact_local_paths_in_line(line));
        if (newline == std::string_view::npos) return out;
        out.push_back('\n');
        start = newline + 1;
    }
}

}  // namespace zembrook
