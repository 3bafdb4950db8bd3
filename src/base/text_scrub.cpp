#include "base/text_scrub.hpp"

#include "base/utf8.hpp"
#include "base/local_path_redaction.hpp"

namespace zembrook {
namespace {

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_credential_like(std::string_view word, std::string_view service_prefix) {
    const std::size_t length = word.size();
    if (length >= 21 && !service_prefix.empty() && word.starts_with(service_prefix)) return true;
    if (length >= 20) {
        for (std::string_view prefix : {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"})
            if (word.starts_with(prefix)) return true;
    }
    if (length >= 27 && word.starts_with("github_pat_")) return true;
    if (length >= 19 && (word.starts_with("sk-") || word.starts_with("sk_"))) return true;
    if (length >= 32) {
        bool all_hex = true, digit = false, letter = false, upper = false, lower = false;
        for (char c : word) {
            if (!is_hex_digit(c)) all_hex = false;
            if (c >= '0' && c <= '9') digit = true;
            if (c >= 'a' && c <= 'z') { letter = true; lower = true; }
            if (c >= 'A' && c <= 'Z') { letter = true; upper = true; }
        }
        if (all_hex && digit && letter) return true;
        if (digit && upper && lower) return true;
    }
    return false;
}

// Splits at every occurrence of `separator`, keeping empty pieces.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(pieces[i]);
    }
    return out;
}

// The word rule of one-line summaries: addresses, credentials and anything
// still holding a path separator are withheld.
std::string scrub_word(std::string_view word) {
    if (word.size() >= 3) {
        std::size_t at = word.find('@', 1);
        if (at != std::string_view::npos && at + 1 < word.size()) return "[email]";
    }
    std::string scrubbed = redact_tokens(word);
    if (scrubbed.find_first_of("/\\") != std::string::npos) return "[path]";
    return scrubbed;
}

}  // namespace

std::string_view extract_error_code(std::string_view error) {
    std::size_t colon = error.find(':');
    std::string_view code = trim_whitespace(colon == std::string_view::npos ? error : error.substr(0, colon));
    if (code.empty() || code.size() > 96 || code[0] < 'a' || code[0] > 'z') return "other";
    for (char c : code) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) return "other";
    }
    return code;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = next_char(text, pos);
        if (is_unicode_whitespace(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) { out.push_back(' '); pending_space = false; }
        out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string redact_tokens(std::string_view text, std::string_view service_key_prefix) {
    std::string out;
    out.reserve(text.size());
    std::size_t word_start = std::string_view::npos;
    auto end_word = [&](std::size_t end) {
        if (word_start == std::string_view::npos) return;
        std::string_view word = text.substr(word_start, end - word_start);
        if (is_credential_like(word, service_key_prefix)) out.append("[token]");
        else out.append(word);
        word_start = std::string_view::npos;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_token_char(text[i])) {
            if (word_start == std::string_view::npos) word_start = i;
            continue;
        }
        end_word(i);
        out.push_back(text[i]);
    }
    end_word(text.size());
    return out;
}

std::optional<std::string> summarize_to_one_line(std::string_view text) {
    std::string scrubbed = scrub_summary_words(collapse_whitespace(redact_local_paths(text)));
    std::string_view cut = trim_whitespace(first_chars(scrubbed, 240));
    if (cut.empty()) return std::nullopt;
    return std::string(cut);
}

std::string scrub_summary_words(std::string_view collapsed) {
    std::vector<std::string> words;
    for (std::string_view word : split(collapsed, ' ')) words.push_back(scrub_word(word));
    return join(words, " ");
}

bool find_error_marker(std::string_view text) {
    std::size_t marker = text.find("ERROR:");
    if (marker == std::string_view::npos) return false;
    // Before the marker: capital words each followed by exactly one space,
    // then optionally one more run of capitals.
    std::string_view before = text.substr(0, marker);
    std::size_t i = 0;
    while (i < before.size()) {
        std::size_t run = i;
        while (run < before.size() && before[run] >= 'A' && before[run] <= 'Z') ++run;
        if (run == i) return false;
        if (run == before.size()) return true;
        if (before[run] != ' ') return false;
        i = run + 1;
    }
    return true;
}

}  // namespace zembrook
