#include "chats/chat_folders.hpp"

#include <sys/stat.h>

#include <set>

#include "base/utf8.hpp"
#include "compat/folder_scan.hpp"
#include "compat/inspection.hpp"
#include "engines/folder_checks.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/project_identity.hpp"
#include "path_policy/root_handle.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "storage/user_dirs.hpp"

namespace zembrook {
namespace {

struct PickedFolder {
    std::string path;  // canonical, UTF-8
    UnixFileIdentity identity;
};

Result<PickedFolder> check_selected_folder(std::string_view folder_path) {
    auto canonical = TRY(resolve_selected_folder_path(folder_path));
    auto root = TRY(open_project_root(canonical));
    return PickedFolder{std::move(canonical), UnixFileIdentity{root.device, root.inode}};
}

// The old place still holds the chat's folder: a folder at the recorded path,
// canonical there, with the recorded device and inode.
bool original_still_present(const std::string& recorded_path, const UnixFileIdentity& recorded) {
    struct stat st {};
    if (::lstat(recorded_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    auto canonical = canonical_path(recorded_path);
    return canonical && *canonical == recorded_path && st.st_dev == recorded.device && st.st_ino == recorded.inode;
}

struct ReselectedFolder {
    std::string path;
    FilesystemIdentity identity;
    std::optional<std::string> project_identity;
};

Result<ReselectedFolder> check_reselected_folder(const ChatRecord& chat, std::string_view picked) {
    auto recorded = TRY(parse_file_identity_key(chat.folder_filesystem_identity));
    const auto* unix_recorded = std::get_if<UnixFileIdentity>(&recorded);
    if (!unix_recorded) return fail("project_reselect_identity_platform_mismatch");
    if (original_still_present(chat.folder_path, *unix_recorded)) return fail("project_reselect_original_still_present");
    auto canonical = TRY(resolve_selected_folder_path(picked));
    auto root = TRY(open_project_root(canonical));
    // A relink follows the moved folder itself, never a copy of it.
    if (root.device != unix_recorded->device || root.inode != unix_recorded->inode)
        return fail("project_reselect_identity_mismatch");
    ReselectedFolder out{canonical, recorded, std::nullopt};
    if (chat.project_identity && !chat.project_identity->empty()) {
        if (read_project_identity(root) != chat.project_identity) return fail("project_reselect_identity_mismatch");
        out.project_identity = chat.project_identity;
    } else if (!TRY(probe_project_godot_file(root))) {
        return fail("project_reselect_not_a_godot_project");
    }
    return out;
}

}  // namespace

std::string_view folder_key(std::string_view path) {
    std::string_view key = trim_whitespace(path);
    while (key.size() > 1 && key.back() == '/') key.remove_suffix(1);
    return key;
}

Result<ChatRecord> create_chat_for_folder(const std::filesystem::path& db_path, std::string_view title,
                                          std::string_view folder_path, std::chrono::seconds reuse_window) {
    auto picked = TRY(check_selected_folder(folder_path));
    // The card the page showed moments ago spares a second inspection.
    auto report = compat::lookup_cached_compat_report(
        engines::SelectedFolder{picked.path, picked.identity.device, picked.identity.inode}, reuse_window);
    if (!report) report = TRY(compat::check_project_compat_at(picked.path, picked.identity));
    if (report->emptyProject && !report->godotProject) return fail("project_kind_required");
    if (report->overall == "blocked") {
        std::string finding = "unknown";
        for (const auto& item : report->findings)
            if (item.severity == compat::FindingSeverity::blocking) {
                finding = item.id;
                break;
            }
        return fail("project_incompatible:" + finding);
    }
    auto db = TRY(open_local_state_db(db_path));
    std::optional<std::string_view> identity;
    if (report->projectIdentity) identity = *report->projectIdentity;
    return create_chat_record(db, title, picked.path, picked.identity, identity);
}

Result<std::optional<ChatRecord>> find_folder_chat(sql::Connection& db, std::string_view folder_path) {
    auto key = folder_key(folder_path);
    auto archive_rows =
        TRY(db.prepare("SELECT a.chat_id FROM chat_archives a JOIN chats c ON c.id = a.chat_id"));
    std::set<std::string, std::less<>> archived_ids;
    while (TRY(archive_rows.step())) archived_ids.insert(archive_rows.column_text(0));
    std::optional<ChatRecord> first_archived;
    for (auto& chat : TRY(list_chats(db))) {
        if (folder_key(chat.folder_path) != key) continue;
        if (!archived_ids.contains(chat.id)) return std::optional<ChatRecord>(std::move(chat));
        if (!first_archived) first_archived = std::move(chat);
    }
    return first_archived;
}

Result<ChatRecord> bind_folder_chat(const std::filesystem::path& db_path, std::string_view title,
                                    std::string_view folder_path) {
    auto canonical = TRY(resolve_selected_folder_path(folder_path));
    {
        auto db = TRY(open_local_state_db(db_path));
        if (auto found = TRY(find_folder_chat(db, canonical))) return std::move(*found);
    }
    return create_chat_for_folder(db_path, title, canonical, kBindChatReuseWindow);
}

Result<ChatRecord> relink_chat_folder(const std::filesystem::path& db_path, std::string_view chat_id,
                                      std::string_view folder_path) {
    auto db = TRY(open_local_state_db(db_path));
    auto chat = TRY(load_checked_chat(db, chat_id));
    if (!chat) return fail("chat_not_found");
    auto target = TRY(check_reselected_folder(*chat, folder_path));
    auto report = TRY(compat::check_project_compat_at(target.path, target.identity));
    if (report.overall == "blocked") return fail("project_incompatible_after_move");
    {
        // The chat and its folder's other chats move together or not at all.
        auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
        std::string identity_key = format_file_identity_key(target.identity);
        auto changed = TRY(sql::execute(db,
                                        "UPDATE chats SET folder_path=?1, folder_filesystem_identity=?2,"
                                        " project_identity=?3, updated_at=?4 WHERE id=?5",
                                        target.path, identity_key, sql::Text(target.project_identity),
                                        now_rfc3339_utc(), chat_id));
        if (changed != 1) return fail("chat_not_found");
        TRY(sql::execute(db,
                         "UPDATE chats SET folder_path=?1 WHERE folder_path=?2 AND folder_filesystem_identity=?3",
                         target.path, chat->folder_path, chat->folder_filesystem_identity));
        TRY_STATUS(transaction.commit());
    }
    auto reloaded = TRY(load_checked_chat(db, chat_id));
    if (!reloaded) return fail("chat_not_found");
    return std::move(*reloaded);
}

Result<std::string> default_project_parent_folder_body(const std::filesystem::path& db_path) {
    auto db = TRY(open_local_state_db(db_path));
    if (auto chosen = TRY(read_new_games_folder_setting(db))) return std::move(*chosen);
    auto documents = resolve_documents_games_folder();
    if (!documents) return fail("project_parent_unavailable");
    return documents->string();
}

}  // namespace zembrook
