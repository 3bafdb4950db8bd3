#include "projects/project_name.hpp"

#include <string>
#include <cstddef>

#include "base/utf8.hpp"

namespace zembrook::projects {
namespace {

constexpr std::size_t kMaxNameBytes = 120;
constexpr std::size_t kMaxNameChars = 80;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Characters some file system refuses in a name; each becomes a space.
bool is_refused_in_folder_names(char32_t c) {
    constexpr std::u32string_view kRefused = U"\"*/:<>?\\|";
    return kRefused.find(c) != std::u32string_view::npos;
}

// Windows keeps these names for devices whatever follows the first dot.
bool is_reserved_device_name(std::string_view folder_name) {
    std::string stem = ascii_lower(folder_name.substr(0, folder_name.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && is_ascii_digit(stem[3]);
}

}  // namespace

Result<ProjectName> normalize_project_name(std::string_view name) {
    const auto invalid = [] { return std::unexpected(std::string("project_name_invalid")); };
    if (!is_valid_utf8(name)) return invalid();
    const std::string_view display = trim_whitespace(name);
    if (display.empty() || display.size() > kMaxNameBytes || char_count(display) > kMaxNameChars) return invalid();

    // Refused characters become spaces, then white space runs collapse to one
    // space between words.
    std::string folder;
    bool pending_space = false;
    for (std::size_t pos = 0; pos < display.size();) {
        const char32_t c = next_char(display, pos);
        if (is_control(c)) return invalid();
        if (is_refused_in_folder_names(c) || is_unicode_whitespace(c)) {
            pending_space = true;
            continue;
        }
        if (pending_space && !folder.empty()) folder.push_back(' ');
        pending_space = false;
        append_char(folder, c);
    }
    // Windows drops trailing dots and spaces, so "Level..." and "Level" would
    // be the same folder there.
    while (!folder.empty() && (folder.back() == '.' || folder.back() == ' ')) folder.pop_back();
    if (is_reserved_device_name(folder)) folder.push_back('_');
    // Slashes are gone and trailing dots too, so only an empty name can fail
    // to be one ordinary component; "." and ".." are kept out for clarity.
    if (folder.empty() || folder == "." || folder == "..") return invalid();
    return ProjectName{std::string(display), std::move(folder)};
}

}  // namespace zembrook::projects
