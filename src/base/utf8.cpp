#include "base/utf8.hpp"

#include <glib.h>

#include <cstdint>
#include <cstring>

namespace zembrook {
namespace {

// Length of the valid sequence that starts at `pos`, or 0 when the bytes
// there are no valid UTF-8; `maximal` receives how many bytes form the
// maximal invalid subpart in that case.
std::size_t valid_sequence(std::string_view s, std::size_t pos, std::size_t& maximal, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    maximal = 1;
    if (b0 < 0x80) { cp = b0; return 1; }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3; cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4; cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if (pos + i >= s.size()) return 0;
        unsigned char b = byte(pos + i);
        if (b < lo || b > hi) return 0;
        lo = 0x80; hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        maximal = i + 1;
    }
    return len;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t maximal;
        char32_t cp;
        std::size_t len = valid_sequence(bytes, pos, maximal, cp);
        if (len > 0) {
            out.append(bytes.substr(pos, len));
            pos += len;
        } else {
            append_char(out, kReplacementChar);
            pos += maximal;
        }
    }
    return out;
}

char32_t next_char(std::string_view text, std::size_t& pos) {
    std::size_t maximal;
    char32_t cp;
    std::size_t len = valid_sequence(text, pos, maximal, cp);
    if (len == 0) { pos += 1; return kReplacementChar; }
    pos += len;
    return cp;
}

char32_t char_before(std::string_view text, std::size_t pos) {
    // Step back over at most three continuation bytes to the lead byte; a
    // sequence that does not end exactly at `pos` counts as one bad byte.
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t at = start;
    char32_t c = next_char(text, at);
    if (at != pos) return kReplacementChar;
    return c;
}

void append_char(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_unicode_whitespace(char32_t c) {
    if (c <= 0x7F) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_unicode_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (g_unichar_isalpha(static_cast<gunichar>(c))) return true;
    switch (g_unichar_type(static_cast<gunichar>(c))) {
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

bool is_path_word_char(char32_t c) {
    return c == '-' || c == '.' || c == '/' || c == '\\' || c == '_' || is_unicode_alphanumeric(c);
}

std::string_view trim_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_whitespace(next_char(text, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        char32_t c = next_char(text, pos);
        if (!is_unicode_whitespace(c)) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_char(text, pos);
    return text.substr(0, pos);
}

std::size_t char_count(std::string_view text) {
    std::size_t pos = 0, n = 0;
    while (pos < text.size()) { next_char(text, pos); ++n; }
    return n;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if (c >= 0xc2 && c <= 0xdf) len = 2, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) len = 3, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += len;
    }
    return true;
}

}  // namespace zembrook
