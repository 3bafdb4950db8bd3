#include "storage/user_dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/app_folders.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

}  // namespace

std::optional<fs::path> xdg_user_dir(std::string_view key) {
    auto home = absolute_env("HOME");
    auto config = absolute_env("XDG_CONFIG_HOME");
    if (!config && home) config = *home / ".config";
    if (!config) return std::nullopt;
    std::ifstream file(*config / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string::npos || std::string_view(line).substr(0, equals) != key) continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        found.reset();
        if (value.starts_with("$HOME")) {
            std::string rest = value.substr(5);
            if (!home || (rest != "" && rest[0] != '/')) continue;
            while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
            if (!rest.empty()) found = *home / rest;
        } else if (value.starts_with("/")) {
            found = fs::path(value);
        }
    }
    if (found && home && found->lexically_normal() == home->lexically_normal()) return std::nullopt;
    return found;
}

Result<fs::path> resolve_videos_base_folder() {
    if (auto videos = xdg_user_dir("XDG_VIDEOS_DIR")) return *videos / "Zembrook";
    if (auto home = absolute_env("HOME")) return *home / "Videos" / "Zembrook";
    if (auto data = app_data_folder()) return *data / "Videos" / "Zembrook";
    return fail("video_studio_videos_folder_unknown: no Videos, home or app data folder");
}

Result<fs::path> resolve_documents_games_folder() {
    if (auto documents = xdg_user_dir("XDG_DOCUMENTS_DIR")) return *documents / "Zembrook";
    if (auto home = absolute_env("HOME")) return *home / "Documents" / "Zembrook";
    return fail("documents_folder_unknown: no Documents or home folder");
}

}  // namespace zembrook
