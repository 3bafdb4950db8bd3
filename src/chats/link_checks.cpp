#include "chats/link_checks.hpp"

#include "base/utf8.hpp"

namespace zembrook::chats {
namespace {

// application/x-www-form-urlencoded: letters, digits, "*-._" stay, a space
// is "+", every other byte "%XX".
std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_ascii_letter(c) || is_ascii_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> normalize_open_project_code(std::optional<std::string_view> code) {
    if (!code) return std::nullopt;
    std::string lower = ascii_lower(*code);
    if (lower.size() < 2 || lower.size() > 32) return std::nullopt;
    if (lower.find_first_not_of("-0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos) return std::nullopt;
    return lower;
}

Result<std::string> check_next_session_chat_id(std::string_view chat_id) {
    if (chat_id.empty() || chat_id.size() > 64) return fail("next_session_chat_invalid");
    for (char ch : chat_id) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '_') return fail("next_session_chat_invalid");
    }
    return std::string(chat_id);
}

std::optional<std::string> clip_next_session_step(std::string_view step) {
    std::string_view kept = first_chars(trim_whitespace(step), 500);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

std::optional<std::string_view> started_by_word(std::optional<std::string_view> started_by) {
    static constexpr std::string_view kWords[] = {"key", "dock", "home", "toast", "notice", "game_bar", "build_ready"};
    if (!started_by) return std::nullopt;
    for (auto word : kWords)
        if (*started_by == word) return word;
    return std::nullopt;
}

std::string next_session_link(std::string_view chat_id, std::string_view step) {
    std::string link = "zembrook://session?chat=" + form_encode(chat_id);
    if (auto clipped = clip_next_session_step(step)) link += "&step=" + form_encode(*clipped);
    return link;
}

}  // namespace zembrook::chats
