#include "base/paths.hpp"

#include <cstdlib>
#include <vector>

#include "base/utf8.hpp"

namespace zembrook {
namespace fs = std::filesystem;
namespace {

// The components of a path as written, with repeated separators, interior
// "." components and a trailing separator making no difference.
std::vector<std::string_view> lexical_components(std::string_view text) {
    std::vector<std::string_view> parts;
    if (text.starts_with('/')) parts.push_back("/");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t slash = text.find('/', start);
        std::size_t end = slash == std::string_view::npos ? text.size() : slash;
        std::string_view part = text.substr(start, end - start);
        bool leading = parts.empty();
        if (!part.empty() && (part != "." || leading)) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace

fs::path make_partial_path(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    while (text.ends_with("/.")) {
        text.resize(text.size() - 2);
        while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    }
    std::size_t slash = text.rfind('/');
    std::string_view name = slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || text == "/") {
        // No file name to extend: the ".partial" entry goes inside.
        if (path.empty()) return ".partial";
        return path / ".partial";
    }
    return fs::path(text + ".partial");
}

fs::path normalize_path_key(const fs::path& path) {
    std::string text = path.native();
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.starts_with("//?/")) text.erase(0, 4);
    while (text.ends_with('/')) text.pop_back();
    return fs::path(text);
}

bool same_canonical_path(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    fs::path ca = fs::canonical(a, ea);
    fs::path cb = fs::canonical(b, eb);
    if (!ea && !eb) return ca == cb;
    return lexical_components(a.native()) == lexical_components(b.native());
}

std::string path_to_display_string(const fs::path& path) {
    std::string text = utf8_lossy(path.native());
    constexpr std::string_view kVerbatimUnc = "\\\\?\\UNC\\";
    constexpr std::string_view kVerbatim = "\\\\?\\";
    if (text.starts_with(kVerbatimUnc)) return "\\\\" + text.substr(kVerbatimUnc.size());
    if (text.starts_with(kVerbatim)) return text.substr(kVerbatim.size());
    return text;
}

std::optional<fs::path> find_in_path(std::string_view file_name) {
    const char* value = std::getenv("PATH");
    if (value == nullptr) return std::nullopt;
    std::string_view entries(value);
    std::size_t start = 0;
    while (true) {
        std::size_t colon = entries.find(':', start);
        std::string_view entry = entries.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        fs::path candidate = fs::path(entry) / fs::path(file_name);
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        start = colon + 1;
    }
}

std::pair<bool, std::size_t> match_godot_path_scheme(std::string_view text) {
    std::size_t length = 0;
    if (text.starts_with("res://")) length = 6;
    else if (text.starts_with("user://")) length = 7;
    else return {false, 0};
    if (text.size() <= length) return {false, 0};
    std::size_t pos = length;
    char32_t next = next_char(text, pos);
    if (is_unicode_whitespace(next)) return {false, 0};
    switch (next) {
        case '"': case '\'': case ')': case ',': case '/': case ';': case '>': case '\\': case ']': case '|': case '}':
            return {false, 0};
        default:
            return {true, length};
    }
}


std::optional<std::string> fold_relative_path(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t cut = path.find('/', at);
        if (cut == std::string_view::npos) cut = path.size();
        std::string_view part = path.substr(at, cut - at);
        at = cut + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (kept.empty()) return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    for (auto part : kept) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace zembrook
