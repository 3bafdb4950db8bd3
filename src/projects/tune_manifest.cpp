#include "projects/tune_manifest.hpp"

#include "base/utf8.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/root_handle.hpp"
#include "state/chat_tables.hpp"
#include "state/local_db.hpp"

namespace zembrook::projects {

Result<std::optional<std::string>> read_tune_manifest(const std::filesystem::path& db_path, const std::string& chat_id) {
    auto db = TRY(open_local_state_db(db_path));
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("tune_manifest_chat_missing: The chat is gone.");
    auto root = TRY(open_project_root(chat->folder_path));
    auto folder = TRY(stat_rooted_child(root, ".zembrook"));
    if (!folder) return std::optional<std::string>{};
    auto text = TRY(read_rooted_file_optional(*folder, "tune.json", kTuneManifestLimit));
    if (!text) return std::optional<std::string>{};
    if (utf8_lossy(*text) != *text) return fail("tune_manifest_unreadable: .zembrook/tune.json is not text.");
    return text;
}

}  // namespace zembrook::projects
