#include "export/export_line_scrub.hpp"

#include <algorithm>

#include "base/paths.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kMarker = "[redacted-path]";

bool is_ascii_alphanumeric(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }

}  // namespace

std::size_t find_path_end_delimiter(std::string_view text, std::size_t start, std::optional<char32_t> before) {
    char closer = 0;
    if (before) {
        switch (*before) {
            case '"': case '\'': case ',': case ';': case '|': closer = static_cast<char>(*before); break;
            case '(': closer = ')'; break;
            case '<': closer = '>'; break;
            case '[': closer = ']'; break;
            case '{': closer = '}'; break;
            default: break;
        }
    }
    if (closer == 0 || start >= text.size()) return text.size();
    std::size_t found = text.find(closer, start);
    return found == std::string_view::npos ? text.size() : found;
}

std::string scrub_export_line(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    auto redact_from = [&](std::size_t path_start, std::optional<char32_t> before) {
        out.append(kMarker);
        pos = find_path_end_delimiter(line, std::min(path_start, line.size()), before);
    };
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
            if (rest.size() >= 6 && ascii_lower(rest.substr(0, 5)) == "file:" && rest[5] == '/') {
                redact_from(pos + 5, previous);
                continue;
            }
        }
        char32_t c = static_cast<unsigned char>(rest[0]);
        bool after_alphanumeric = previous && is_ascii_alphanumeric(*previous);
        if (is_ascii_letter(c) && !after_alphanumeric && rest.size() >= 3 && rest[1] == ':' &&
            (rest[2] == '\\' || rest[2] == '/')) {
            redact_from(pos + 3, previous);
            continue;
        }
        if (c == '/' && (!previous || !is_path_word_char(*previous))) {
            redact_from(pos + 1, previous);
            continue;
        }
        std::size_t start = pos;
        next_char(line, pos);
        out.append(line.substr(start, pos - start));
    }
    return out;
}

std::string join_lines_with_bars(std::string_view text) {
    std::string out;
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        if (start > 0) out.append(" | ");
        out.append(scrub_export_line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

}  // namespace zembrook
