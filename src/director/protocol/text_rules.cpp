#include "director/protocol/text_rules.hpp"

namespace zembrook::director {

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }

template <class Allowed>
bool all_of(std::string_view text, std::size_t max, Allowed allowed) {
    if (text.empty() || text.size() > max) return false;
    for (char c : text)
        if (!allowed(c)) return false;
    return true;
}

// Whether a control character outside `allowed` (tab, line feed) is in the
// text: C0 controls and DEL are one byte; C1 controls (U+0080 to U+009F) are
// the two bytes 0xC2 0x80-0x9F in valid UTF-8.
bool has_control(std::string_view text, bool allow_tab_and_line_feed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            if (allow_tab_and_line_feed && (c == '\t' || c == '\n')) continue;
            return true;
        }
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

}  // namespace

bool is_snake_word(std::string_view text, std::size_t max) {
    if (text.empty() || !is_lower(text.front())) return false;
    return all_of(text, max, [](char c) { return is_lower(c) || is_digit(c) || c == '_'; });
}

bool is_identity_text(std::string_view text, std::size_t max) {
    return all_of(text, max,
                  [](char c) { return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == ':' || c == '_'; });
}

bool is_key_word(std::string_view text) {
    return all_of(text, 64, [](char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '-'; });
}

bool is_argument_text(std::string_view text) {
    return all_of(text, 160, [](char c) {
        return is_letter(c) || is_digit(c) || c == '*' || c == '.' || c == '[' || c == ']' || c == '_';
    });
}

bool is_clean_text(std::string_view text, std::size_t max) {
    return text.size() <= max && !has_control(text, true);
}

bool is_single_line_text(std::string_view text) { return !has_control(text, false); }

bool is_evidence_word(std::string_view text) {
    return all_of(text, 80,
                  [](char c) { return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '/' || c == '_'; });
}

}  // namespace zembrook::director
