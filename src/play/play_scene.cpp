#include "play/play_scene.hpp"

#include <sys/stat.h>

#include "base/utf8.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/project_entry.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/root_handle.hpp"
#include "state/chat_tables.hpp"
#include "state/local_db.hpp"

namespace zembrook::play {
namespace {

constexpr std::string_view kScheme = "res://";

bool has_plain_components(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(at, slash - at);
        if (part.empty() || part == ".") return false;
        at = slash + 1;
    }
    return true;
}

}  // namespace

std::optional<std::string_view> checked_scene_path(std::string_view trimmed) {
    if (trimmed.size() <= kScheme.size() || !trimmed.starts_with(kScheme)) return std::nullopt;
    if (trimmed.find("..") != std::string_view::npos) return std::nullopt;
    std::string_view path = trimmed.substr(kScheme.size());
    if (path.size() > kScenePathLimit || !is_valid_utf8(path)) return std::nullopt;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') return std::nullopt;
    }
    if (!has_plain_components(path)) return std::nullopt;
    return path;
}

Result<std::optional<std::string>> resolve_chat_play_scene(const std::filesystem::path& db_path,
                                                           std::string_view chat_id,
                                                           std::optional<std::string_view> scene) {
    if (!scene) return std::optional<std::string>{};
    std::string_view trimmed = trim_whitespace(*scene);
    if (trimmed.empty()) return std::optional<std::string>{};
    auto path = checked_scene_path(trimmed);
    if (!path) return fail("play_scene_invalid");

    auto db = TRY(open_local_state_db(db_path));
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("chat_not_found");
    auto identity = parse_file_identity_key(chat->folder_filesystem_identity);
    if (!identity) return fail(identity.error());
    auto root = open_project_root_checked(chat->folder_path, *identity);
    if (!root) return fail(mark_project_folder_missing(chat->folder_path, root.error()));

    if (read_rooted_file_identity(*root, *path)) return std::optional<std::string>{std::string(trimmed)};
    // Not a regular file on a link-free walk: a link may still lead to one.
    auto where = locate_project_entry(root->path, *path);
    if (where.place == ProjectEntryPlace::outside) return fail("play_scene_outside_project");
    if (where.place == ProjectEntryPlace::present) {
        struct stat st {};
        std::string full = join_rooted_path(root->path, *path);
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            return std::optional<std::string>{std::string(trimmed)};
        }
    }
    return fail("play_scene_missing");
}

}  // namespace zembrook::play
