#include "base/path_scan.hpp"

#include "base/paths.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

bool is_ascii_alphanumeric(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// A path's start marker: how many bytes it takes before the path's body.
struct PathStart {
    std::size_t length = 0;
    bool drive = false;
};

bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

bool is_drive_start(std::string_view rest) {
    return rest.size() >= 3 && is_ascii_letter(static_cast<unsigned char>(rest[0])) && rest[1] == ':' &&
           (rest[2] == '/' || rest[2] == '\\');
}

std::optional<PathStart> path_start(std::string_view rest, const PathPolicy& policy) {
    if (rest.empty()) return std::nullopt;
    if (is_drive_start(rest)) return PathStart{3, true};
    if (rest[0] == '/') return PathStart{1, false};
    if (policy.unc && rest.starts_with("\\\\")) return PathStart{2, false};
    if (policy.home_relative && rest.starts_with("~/")) return PathStart{2, false};
    if (starts_with_ignoring_case(rest, "file:/")) return PathStart{5, false};
    return std::nullopt;
}

std::optional<char> closer_of(std::optional<char32_t> before, std::string_view openers) {
    if (!before || *before >= 0x80) return std::nullopt;
    char c = static_cast<char>(*before);
    if (openers.find(c) == std::string_view::npos) return std::nullopt;
    switch (c) {
        case '(': return ')';
        case '<': return '>';
        case '[': return ']';
        case '{': return '}';
        default: return c;
    }
}

// Length of a web address starting here. An address without a host
// ("scheme:///home/…") names a local file and is none. It stops at white
// space, at a character no web address holds, and at the closer of what
// opened it, so a path written right after an address is still found.
std::size_t web_address_length(std::string_view rest, std::optional<char> closer) {
    constexpr std::size_t kMaxScheme = 16;
    std::size_t scheme = 0;
    while (scheme < rest.size() && scheme <= kMaxScheme) {
        char c = rest[scheme];
        if (is_ascii_letter(static_cast<unsigned char>(c)) || is_ascii_digit(static_cast<unsigned char>(c)) ||
            c == '+' || c == '-' || c == '.')
            ++scheme;
        else
            break;
    }
    if (scheme < 2 || scheme > kMaxScheme || !is_ascii_letter(static_cast<unsigned char>(rest[0]))) return 0;
    if (rest.substr(scheme, 3) != "://") return 0;
    if (scheme == 4 && starts_with_ignoring_case(rest, "file")) return 0;
    std::size_t pos = scheme + 3;
    if (pos < rest.size() && (rest[pos] == '/' || rest[pos] == '\\')) return 0;
    constexpr std::string_view kNotInAddresses = "\"<>\\^`{|}";
    while (pos < rest.size()) {
        char byte = rest[pos];
        if (kNotInAddresses.find(byte) != std::string_view::npos || (closer && byte == *closer)) break;
        std::size_t next = pos;
        if (is_unicode_whitespace(next_char(rest, next))) break;
        pos = next;
    }
    return pos;
}

// Where a " (os error N)" that ends the text begins, when it does.
std::optional<std::size_t> trailing_os_error(std::string_view text, std::size_t from) {
    constexpr std::string_view kOsError = " (os error ";
    std::size_t os = text.find(kOsError, from);
    if (os == std::string_view::npos) return std::nullopt;
    std::string_view tail = text.substr(os + kOsError.size());
    std::size_t i = 0;
    if (i < tail.size() && tail[i] == '-') ++i;
    std::size_t digits = i;
    while (i < tail.size() && is_ascii_digit(static_cast<unsigned char>(tail[i]))) ++i;
    if (i > digits && i + 1 == tail.size() && tail[i] == ')') return os;
    return std::nullopt;
}

std::optional<std::size_t> kept_prefix_length(std::string_view rest, const PathPolicy& policy) {
    if (policy.keep_godot_paths) {
        auto [godot, scheme_length] = match_godot_path_scheme(rest);
        if (godot) return scheme_length;
    }
    for (std::string_view prefix : policy.kept_prefixes)
        if (!prefix.empty() && rest.starts_with(prefix)) return prefix.size();
    return std::nullopt;
}

bool whitespace_at(std::string_view text, std::size_t& pos) {
    std::size_t next = pos;
    if (!is_unicode_whitespace(next_char(text, next))) return false;
    pos = next;
    return true;
}

// Where the word that holds `pos` ends: at the next white space.
std::size_t word_end(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        if (is_unicode_whitespace(next_char(text, next))) break;
        pos = next;
    }
    return pos;
}

// A path that runs to the end of its word stops before the word's closing
// characters, but never inside its own start.
std::size_t path_end_in_word(std::string_view text, std::size_t body, std::size_t word_end, const PathPolicy& policy) {
    std::size_t last = text.substr(body, word_end - body).find_last_not_of(policy.word_closers);
    return last == std::string_view::npos ? body : body + last + 1;
}

std::optional<PathSpan> find_after_characters(std::string_view text, std::size_t pos, const PathPolicy& policy) {
    while (pos < text.size()) {
        std::string_view rest = text.substr(pos);
        std::optional<char32_t> before;
        if (pos > 0) before = char_before(text, pos);
        if (!before || !is_path_word_char(*before)) {
            if (auto kept = kept_prefix_length(rest, policy)) {
                pos += *kept;
                continue;
            }
            if (auto start = path_start(rest, policy))
                return PathSpan{pos, find_path_end(text, pos + start->length, before, start->drive, policy)};
            if (policy.keep_web_addresses) {
                if (std::size_t address = web_address_length(rest, closer_of(before, policy.openers)); address > 0) {
                    pos += address;
                    continue;
                }
            }
        } else if (policy.drive_after_path_char && !is_ascii_alphanumeric(*before) && is_drive_start(rest)) {
            return PathSpan{pos, find_path_end(text, pos + 3, before, true, policy)};
        }
        next_char(text, pos);
    }
    return std::nullopt;
}

std::optional<PathSpan> find_in_words(std::string_view text, std::size_t pos, const PathPolicy& policy) {
    // Inside a word (where an earlier path ended): on to its end.
    if (pos > 0 && pos < text.size() && !is_unicode_whitespace(char_before(text, pos))) pos = word_end(text, pos);
    while (pos < text.size()) {
        if (whitespace_at(text, pos)) continue;
        std::size_t word_start = pos;
        pos = word_end(text, pos);
        std::string_view word = text.substr(word_start, pos - word_start);
        std::size_t opened = word.find_first_not_of(policy.word_openers);
        if (opened == std::string_view::npos) continue;
        std::string_view inner = word.substr(opened);
        if (kept_prefix_length(inner, policy)) continue;
        if (auto start = path_start(inner, policy)) {
            std::size_t begin = word_start + opened;
            std::size_t body = begin + start->length;
            if (policy.end == PathEnd::word_end) return PathSpan{begin, path_end_in_word(text, body, pos, policy)};
            std::optional<char32_t> before;
            if (begin > 0) before = char_before(text, begin);
            return PathSpan{begin, find_path_end(text, body, before, start->drive, policy)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::size_t find_path_end(std::string_view text, std::size_t body, std::optional<char32_t> before, bool drive,
                          const PathPolicy& policy) {
    if (policy.end == PathEnd::word_end) return path_end_in_word(text, body, word_end(text, body), policy);
    if (std::optional<char> closer = closer_of(before, policy.openers)) {
        std::size_t found = text.find(*closer, body);
        if (found != std::string_view::npos) return found;
    } else if (drive && policy.drive_ends_at_reserved) {
        std::size_t found = text.find_first_of("?*:\"<>|", body);
        if (found != std::string_view::npos) return found;
    }
    // Paths may hold spaces, so an unwrapped one takes the rest of the text;
    // only a trailing system error number is worth keeping.
    if (policy.keep_os_error)
        if (auto os = trailing_os_error(text, body)) return *os;
    return text.size();
}

std::optional<PathSpan> find_local_path(std::string_view text, std::size_t from, const PathPolicy& policy) {
    if (from >= text.size()) return std::nullopt;
    if (policy.boundary == PathBoundary::word) return find_in_words(text, from, policy);
    return find_after_characters(text, from, policy);
}

std::string redact_paths(std::string_view text, const PathPolicy& policy) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (auto path = find_local_path(text, pos, policy)) {
        out.append(text.substr(pos, path->begin - pos));
        out.append(policy.marker);
        pos = path->end;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace zembrook
