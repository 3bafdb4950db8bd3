#include "path_policy/utf8_text.hpp"

#include <cstddef>
#include <algorithm>
#include <cstdint>

namespace zembrook {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence at `at`, or 0 with `bad` set to the length of
// the maximal invalid subpart to replace.
std::size_t valid_sequence(std::string_view s, std::size_t at, std::size_t& bad) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t need;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (at + i >= s.size()) break;
        std::uint8_t b = byte(at + i);
        std::uint8_t lo = i == 1 ? low : 0x80;
        std::uint8_t hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) break;
    }
    if (i == need + 1) return need + 1;
    bad = i;
    return 0;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t bad = 0;
        std::size_t len = valid_sequence(bytes, at, bad);
        if (len > 0) {
            out.append(bytes.substr(at, len));
            at += len;
        } else {
            out.append(kReplacement);
            at += bad;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t bad = 0;
        std::size_t len = valid_sequence(bytes, at, bad);
        if (len == 0) return false;
        at += len;
    }
    return true;
}

namespace {

bool is_space_code_point(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Decodes the valid sequence at `at` (the text is UTF-8).
std::uint32_t decode_at(std::string_view s, std::size_t at, std::size_t& length) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + i])); };
    std::uint32_t lead = b(0);
    if (lead < 0x80 || at + 1 >= s.size()) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        length = 2;
        return ((lead & 0x1F) << 6) | (b(1) & 0x3F);
    }
    if (lead < 0xF0 && at + 2 < s.size()) {
        length = 3;
        return ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    if (at + 3 < s.size()) {
        length = 4;
        return ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    length = 1;
    return lead;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
    while (!text.empty()) {
        std::size_t length = 1;
        if (!is_space_code_point(decode_at(text, 0, length))) break;
        text.remove_prefix(std::min(length, text.size()));
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 1;
        if (!is_space_code_point(decode_at(text, start, length))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace zembrook
