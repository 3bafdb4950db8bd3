#include "storage/user_dirs.hpp"

#include <cstdlib>
#include <string>

#include "base/app_folders.hpp"
#include "base/utf8.hpp"
#include "path_policy/godot_recent_projects.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

std::string_view without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

std::string configuration_folder(const fs::path& home) {
    const char* value = std::getenv("XDG_CONFIG_HOME");
    if (value != nullptr && value[0] == '/' && is_valid_utf8(value)) return std::string(without_trailing_slashes(value));
    return home.string() + "/.config";
}

// The raw value of the last line assigning `key`; none when that line's
// value is malformed or no line assigns it.
std::optional<std::string_view> last_assignment(std::string_view text, std::string_view key) {
    std::optional<std::string_view> value;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = trim_whitespace(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.starts_with(key)) continue;
        std::string_view rest = trim_whitespace(line.substr(key.size()));
        if (rest.starts_with('=')) value = trim_whitespace(rest.substr(1));
        else value = std::nullopt;
    }
    return value;
}

// The path inside the quotes with its escapes taken: "\x" is x. None for an
// unquoted or empty value, or one ending in a lone backslash.
std::optional<std::string> unquoted_path(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    std::string_view raw = value.substr(1, value.size() - 2);
    if (raw.empty()) return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\') {
            if (++i == raw.size()) return std::nullopt;
        }
        path += raw[i];
    }
    return path;
}

std::optional<fs::path> expanded(const std::string& path, const fs::path& home) {
    if (path == "$HOME" || path == "$HOME/") return std::nullopt;
    std::string full;
    if (path.starts_with("$HOME/")) full = home.string() + "/" + path.substr(6);
    else if (path.starts_with('/')) full = path;
    else return std::nullopt;
    std::string_view trimmed = without_trailing_slashes(full);
    if (trimmed.empty() || trimmed == home.string()) return std::nullopt;
    return fs::path(trimmed);
}

}  // namespace

std::optional<fs::path> xdg_user_dir(std::string_view key) {
    auto home = home_folder();
    if (!home) return std::nullopt;
    // Links followed (a person may keep the file elsewhere); a pipe or a
    // device there is refused without waiting on it.
    auto text = read_plain_regular_file(configuration_folder(*home) + "/user-dirs.dirs", kUserDirsMaxBytes);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    auto value = last_assignment(*text, key);
    if (!value) return std::nullopt;
    auto path = unquoted_path(*value);
    if (!path) return std::nullopt;
    auto folder = expanded(*path, *home);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) return std::nullopt;
    return folder;
}

Result<fs::path> resolve_videos_base_folder() {
    if (auto videos = xdg_user_dir("XDG_VIDEOS_DIR")) return *videos / "Zembrook";
    if (auto home = home_folder()) return *home / "Videos" / "Zembrook";
    if (auto data = app_data_folder()) return *data / "Videos" / "Zembrook";
    return fail("video_studio_videos_folder_unknown: no Videos, home or app data folder");
}

Result<fs::path> resolve_documents_games_folder() {
    auto home = home_folder();
    if (!home) return fail("project_parent_unavailable");
    if (auto documents = xdg_user_dir("XDG_DOCUMENTS_DIR")) return *documents / "Zembrook";
    if (auto documents = home_documents_folder()) return *documents / "Zembrook";
    return *home / "Zembrook";
}

}  // namespace zembrook
