#include "chats/chat_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "base/utf8.hpp"
#include "compat/folder_scan.hpp"
#include "compat/inspection.hpp"
#include "compat/project_records.hpp"
#include "compat/unbuilt_staging.hpp"
#include "engines/folder_checks.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/direct_visits.hpp"
#include "path_policy/private_folders.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/project_identity.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/rooted_path.hpp"
#include "projects/project_name.hpp"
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

// Another creation made the name between the look and the mkdir: EEXIST
// here, the other two codes where a copied folder came from another system.
bool lost_name_race(std::string_view error) {
    return error.starts_with("project_rooted_mkdir_exclusive_failed") &&
           (error.find("(os error 17)") != std::string_view::npos ||
            error.find("(os error 80)") != std::string_view::npos ||
            error.find("(os error 183)") != std::string_view::npos);
}

// A folder below the parent that can be listed and holds nothing at all,
// bound; none for anything else at the name.
std::optional<ProjectRootHandle> bind_if_empty_folder(const ProjectRootHandle& parent, const std::string& name) {
    auto folder = read_rooted_child_identity(parent, name);
    if (!folder) return std::nullopt;
    auto listed = visit_rooted_directory(*folder, [](std::string_view) -> Result<VisitStep> { return VisitStep::Stop; });
    // Stopped early: the visitor saw an entry.
    if (!listed || *listed) return std::nullopt;
    return std::move(*folder);
}

// How many names folder_has_foreign_entries reads before it answers with
// what it saw.
constexpr std::uint64_t kForeignEntryListLimit = 100'000;

// A made folder taken away again: the ".DS_Store" a file manager may have
// left, then the folder itself while it is still the one made.
Status remove_new_project_folder(const NumberedProjectFolder& made) {
    TRY_STATUS(remove_rooted_file(made.folder, ".DS_Store"));
    return remove_rooted_directory_checked(made.parent, made.folder_name, made.folder.identity);
}

// The project staged moments ago, while nobody has touched it.
Status remove_staged_project(const ProjectRootHandle& folder) {
    auto removed = compat::remove_untouched_unbuilt_project(folder);
    if (!removed) return fail(std::move(removed.error()));
    return {};
}

std::string after_cleanup(std::string error, const Status& cleanup) {
    if (cleanup) return error;
    return "project_create_failed:" + error + ":cleanup_failed:" + cleanup.error();
}

// The last component of the path as the creator gave it; none for "/", "",
// "..", or a name that is not UTF-8.
std::optional<std::string> last_folder_component(std::string_view path) {
    for (;;) {
        if (path.ends_with('/')) path.remove_suffix(1);
        else if (path.ends_with("/.")) path.remove_suffix(2);
        else break;
    }
    std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
    return std::string(name);
}

Result<ChatRecord> open_and_insert_project_chat(const std::filesystem::path& db_path, std::string_view title,
                                                std::string_view folder_path, const FilesystemIdentity& identity) {
    auto db = TRY(open_local_state_db(db_path));
    return insert_project_chat(std::move(db), title, folder_path, identity);
}

NumberedProjectFolder numbered_folder(ProjectRootHandle parent, ProjectRootHandle folder, std::string name) {
    NumberedProjectFolder out{std::move(parent), std::move(folder), {}, 0, 0, std::move(name)};
    out.path = out.folder.path;
    out.device = out.folder.device;
    out.inode = out.folder.inode;
    return out;
}

}  // namespace

std::unique_lock<std::mutex> hold_new_project_folder_filling() {
    static std::mutex filling;
    return std::unique_lock(filling);
}

Result<NumberedProjectFolder> create_numbered_project_folder(const std::filesystem::path& parent,
                                                             std::string_view folder_name) {
    // A relative parent would land wherever the program happens to run.
    if (!parent.is_absolute()) return fail("project_parent_unavailable");
    auto components = split_rooted_relative_path(folder_name);
    if (!components || components->size() != 1 || (*components)[0] != folder_name) return fail("project_name_invalid");
    auto canonical = TRY(create_project_folder(parent.native()));
    auto bound = TRY(open_project_root(canonical));
    for (int n = 1; n <= kNumberedFolderNames; ++n) {
        std::string name(folder_name);
        if (n > 1) {
            name += ' ';
            name += std::to_string(n);
        }
        struct stat seen {};
        if (::fstatat(bound.fd.get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            auto made = create_rooted_directory_exclusive(bound, name, 0700);
            if (made) return numbered_folder(std::move(bound), std::move(*made), std::move(name));
            if (lost_name_race(made.error())) continue;
            return fail(std::move(made.error()));
        }
        if (!S_ISDIR(seen.st_mode)) continue;
        if (auto empty = bind_if_empty_folder(bound, name))
            return numbered_folder(std::move(bound), std::move(*empty), std::move(name));
    }
    return fail("project_rooted_mkdir_exclusive_failed:every name up to 99 is taken");
}

bool folder_has_foreign_entries(std::string_view folder_path) {
    auto canonical = resolve_selected_folder_path(folder_path);
    if (!canonical) return false;
    auto folder = open_project_root(*canonical);
    if (!folder) return false;
    bool foreign = false, project = false;
    std::uint64_t seen = 0;
    auto listed = visit_rooted_directory(*folder, [&](std::string_view raw) -> Result<VisitStep> {
        std::string name = utf8_lossy(raw);
        if (name == ".zembrook" || name == "project.godot" || name == compat::kUnbuiltMarkerPath) {
            project = true;
            return VisitStep::Stop;
        }
        if (name != ".DS_Store" && name != compat::kProjectRecordPath) foreign = true;
        return ++seen >= kForeignEntryListLimit ? VisitStep::Stop : VisitStep::Continue;
    });
    return listed && !project && foreign;
}

Result<ChatRecord> insert_project_chat(sql::Connection db, std::string_view title, std::string_view folder_path,
                                       const FilesystemIdentity& identity) {
    return create_chat_record(db, title, folder_path, identity, std::nullopt);
}

std::string map_in_place_stage_error(std::string error) {
    if (error == "stage_unbuilt_project_requires_empty_folder") return "project_in_place_folder_not_empty";
    return error;
}

Result<runtime::WorldKind> parse_world_kind(std::optional<std::string_view> text) {
    auto kind = compat::parse_world_kind_argument(text);
    if (!kind) return fail("project_world_kind_unrecognised");
    return *kind;
}

Result<ChatRecord> create_project_in_new_folder(const std::filesystem::path& db_path, std::string_view title,
                                                std::string_view parent_folder_path, runtime::WorldKind world) {
    auto name = TRY(projects::normalize_project_name(title));
    auto filling = hold_new_project_folder_filling();
    auto made = create_numbered_project_folder(std::filesystem::path(parent_folder_path), name.folder_name);
    if (!made) {
        std::fprintf(stderr, "new_project_folder:%.*s:%s\n", static_cast<int>(parent_folder_path.size()),
                     parent_folder_path.data(), made.error().c_str());
        return fail(std::move(made.error()));
    }
    // "My Game" made as "My Game 2" is titled "My Game 2".
    std::string project_title = name.display_name + made->folder_name.substr(name.folder_name.size());
    // The empty folder stays: a later creation takes it again.
    const std::string path = made->path.string();
    if (!is_valid_utf8(path)) return fail("selected_folder_not_utf8");
    if (auto staged = compat::stage_unbuilt_project(made->folder, project_title, world); !staged)
        return fail(after_cleanup(staged.error(), remove_new_project_folder(*made)));
    filling.unlock();
    auto chat = open_and_insert_project_chat(db_path, project_title, path, made->folder.identity);
    if (chat) return chat;
    Status cleanup = remove_staged_project(made->folder);
    if (cleanup) cleanup = remove_new_project_folder(*made);
    return fail(after_cleanup(chat.error(), cleanup));
}

Result<ChatRecord> create_project_in_place(const std::filesystem::path& db_path, std::string_view folder_path,
                                           std::string_view project_name, runtime::WorldKind world) {
    // A relative path would name a folder wherever the program happens to run.
    if (!folder_path.starts_with('/')) return fail("selected_folder_unavailable:the folder path is not absolute");
    if (folder_has_foreign_entries(folder_path))
        return create_project_in_new_folder(db_path, project_name, folder_path, world);
    auto name = last_folder_component(folder_path);
    if (!name) return fail("project_name_invalid");
    auto picked = TRY(engines::read_selected_folder_identity(folder_path));
    auto root = TRY(open_project_root(picked.path, UnixFileIdentity{picked.device, picked.inode}));
    auto inspection = TRY(compat::inspect_project_compatibility(root, {}));
    const auto& report = inspection.scan;
    if (report.godotProject || report.stageManaged || report.projectIdentity)
        return fail("project_in_place_folder_already_a_project");
    for (const auto& finding : report.findings)
        if (finding.severity == compat::FindingSeverity::blocking && finding.id != "project.no_project_godot")
            return fail("project_incompatible:" + finding.id);
    if (!is_valid_utf8(picked.path)) return fail("selected_folder_not_utf8");
    if (auto staged = compat::stage_unbuilt_project(root, *name, world); !staged)
        return fail(map_in_place_stage_error(std::move(staged.error())));
    auto chat = open_and_insert_project_chat(db_path, *name, picked.path, root.identity);
    if (chat) return chat;
    // Only what staging wrote goes; the folder is the creator's.
    Status cleanup = remove_staged_project(root);
    return fail(after_cleanup(chat.error(), cleanup));
}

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
