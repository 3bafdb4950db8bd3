#include "base/text_tokens.hpp"

#include "base/utf8.hpp"

namespace zembrook {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

template <class Pred>
std::string_view take_while(std::string_view& rest, Pred pred) {
    std::size_t n = 0;
    while (n < rest.size() && pred(rest[n])) ++n;
    std::string_view taken = rest.substr(0, n);
    rest.remove_prefix(n);
    return taken;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percent_decode_strict(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0) return std::nullopt;
        out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
        i += 2;
    }
    return out;
}

std::string_view take_identifier_prefix(std::string_view& rest) {
    return take_while(rest, [](char c) { return is_ascii_alnum(c) || c == '_'; });
}

std::string_view take_leading_digits(std::string_view& rest) {
    return take_while(rest, [](char c) { return c >= '0' && c <= '9'; });
}

void append_slug_chars(std::string_view text, std::string& out) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = next_char(text, pos);
        if (c < 0x80 && (is_ascii_alnum(static_cast<char>(c)) || c == '-')) out.push_back(static_cast<char>(c));
        else out.push_back('_');
    }
}

bool is_canonical_uuid_v4(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return text[14] == '4';
}

std::optional<std::string> find_config_value(const std::vector<ConfigEntry>& section, std::string_view key) {
    for (const auto& entry : section)
        if (entry.key == key) return std::string(trim_whitespace(entry.value));
    return std::nullopt;
}

}  // namespace zembrook
