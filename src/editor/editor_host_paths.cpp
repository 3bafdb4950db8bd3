#include "editor/editor_host_paths.hpp"

#include "base/local_path_redaction.hpp"
#include "base/path_scan.hpp"
#include "base/text_scrub.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A character that may continue a file or folder name.
bool continues_segment(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

constexpr std::string_view kPlaceholderFolders[] = {"<engine>/", "<support>/"};

// A word is a path when it starts like one past its opening quotes and
// brackets; the closing ones and trailing punctuation stay.
constexpr PathPolicy kPathWords{
    .marker = "[path]",
    .boundary = PathBoundary::word,
    .home_relative = true,
    .unc = true,
    .word_openers = "\"'([{",
    .end = PathEnd::word_end,
    .word_closers = "\"')]},.;:",
    .kept_prefixes = kPlaceholderFolders,
};

}  // namespace

std::string substitute_known_folders(std::string_view text,
                                     const std::vector<std::pair<std::string, std::string>>& substitutions) {
    std::string current(text);
    for (const auto& [folder, placeholder] : substitutions) {
        if (folder.empty()) continue;
        std::string next;
        next.reserve(current.size());
        std::size_t pos = 0;
        while (pos < current.size()) {
            std::string_view rest(current.data() + pos, current.size() - pos);
            if (rest.size() >= folder.size() && ascii_iequal(rest.substr(0, folder.size()), folder) &&
                (rest.size() == folder.size() || !continues_segment(rest[folder.size()]))) {
                next.append(placeholder);
                pos += folder.size();
                continue;
            }
            next.push_back(current[pos]);
            ++pos;
        }
        current = std::move(next);
    }
    return current;
}

std::string redact_path_words(std::string_view text) { return redact_paths(text, kPathWords); }

std::optional<std::string> extract_panic_summary(std::string_view log,
                                                 const std::vector<FolderSubstitution>& substitutions) {
    std::string text(log);
    for (char& c : text)
        if (c == '\\') c = '/';

    // A crash marker names the source file it came from by its full build
    // path; only the file name is worth keeping.
    if (std::size_t open = text.find("[panic "); open != std::string::npos) {
        std::size_t inner = open + 7;
        if (std::size_t close = text.find(']', inner); close != std::string::npos) {
            std::string_view between(text.data() + inner, close - inner);
            std::size_t slash = between.rfind('/');
            if (slash != std::string_view::npos) text.erase(inner, slash + 1);
        }
    }
    constexpr std::string_view kPanickedAt = "' panicked at ";
    if (std::size_t at = text.find(kPanickedAt); at != std::string::npos) {
        std::size_t rest = at + kPanickedAt.size();
        std::size_t slash = text.rfind('/');
        if (slash != std::string::npos && slash >= rest) text.erase(rest, slash + 1 - rest);
    }

    // Paths are redacted line by line, so a path never runs into the next line.
    std::string redacted = redact_local_paths(redact_path_words(substitute_known_folders(text, substitutions)));
    std::string scrubbed = scrub_summary_words(collapse_whitespace(redacted));
    std::string_view cut = trim_whitespace(first_chars(scrubbed, 240));
    if (cut.empty()) return std::nullopt;
    return std::string(first_chars(cut, 200));
}

}  // namespace zembrook
