#include "attachments/staging.hpp"

#include <unistd.h>

#include "attachments/attachment_kinds.hpp"
#include "attachments/attachment_reader.hpp"
#include "base/utf8.hpp"
#include "path_policy/authority_folder.hpp"
#include "path_policy/exclusive_file.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/private_folders.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rooted_path.hpp"
#include "path_policy/tree_removal.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook::attachments {
namespace {

constexpr std::uint64_t kSweepEntries = 4'096;
constexpr std::uint64_t kSweepBytes = 4'294'967'296;
constexpr std::uint64_t kSweepDepth = 2;

std::string staging_failed() { return attachment_error("staging_failed"); }

Result<ProjectRootHandle> open_data_root(const std::filesystem::path& data_folder) {
    auto root = read_project_authority_metadata(data_folder.native());
    if (!root) return fail(staging_failed());
    return std::move(*root);
}

// Writes the file new below the clipboard folder, then inspects it there.
Result<std::vector<DirectorAttachment>> stage_file(const std::filesystem::path& data_folder,
                                                   const std::string& name, std::string_view bytes,
                                                   bool remove_when_refused) {
    auto root = TRY(open_data_root(data_folder));
    auto folder = TRY(ensure_staging_folder(root, kClipboardFolder));
    if (!write_rooted_file_new(folder, name, bytes)) return fail(staging_failed());
    auto staged = inspect_attachment_files({std::filesystem::path(folder.path) / name});
    if (!staged && remove_when_refused) (void)remove_rooted_file(folder, name);  // best effort: the refusal is the answer
    return staged;
}

}  // namespace

Result<ProjectRootHandle> open_staging_folder(const ProjectRootHandle& data_root, std::string_view name) {
    auto folder = read_rooted_child_identity(data_root, name);
    if (!folder) return fail(staging_failed());
    auto facts = read_rooted_directory_identity(*folder);
    if (!facts || facts->permission_bits != 0700 || facts->owner_uid != ::geteuid()) return fail(staging_failed());
    return std::move(*folder);
}

Result<ProjectRootHandle> ensure_staging_folder(const ProjectRootHandle& data_root, std::string_view name) {
    auto found = stat_rooted_child(data_root, name);
    if (!found) return fail(staging_failed());
    if (!*found) {
        auto made = create_rooted_directory_exclusive(data_root, name, 0700);
        if (!made) return fail(staging_failed());
        return std::move(*made);
    }
    return open_staging_folder(data_root, name);
}

Result<std::vector<DirectorAttachment>> stage_clipboard_text(std::string_view text,
                                                             const std::filesystem::path& data_folder) {
    if (trim_whitespace(text).empty()) return fail(attachment_error("unreadable"));
    if (text.size() > kMaxTextBytes) return fail(attachment_error("too_large"));
    const std::string name = "message-" + new_uuid_v4().substr(0, 8) + ".txt";
    return stage_file(data_folder, name, text, true);
}

Result<std::vector<DirectorAttachment>> stage_clipboard_image(std::string_view bytes,
                                                              const std::filesystem::path& data_folder) {
    auto type = sniff_image_type(bytes);
    if (!type) return fail(attachment_error("unsupported_type"));
    if (bytes.size() > kMaxPictureBytes) return fail(attachment_error("too_large"));
    const std::string_view extension = *type == "jpeg" ? "jpg" : *type;
    const std::string name = "pasted-" + new_uuid_v4() + "." + std::string(extension);
    return stage_file(data_folder, name, bytes, false);
}

Status clear_attachment_staging(const std::filesystem::path& data_folder) {
    auto root = read_project_authority_metadata(data_folder.native());
    if (!root) return fail(staging_failed() + ":support_root:" + root.error());
    auto found = stat_rooted_child(*root, kTurnAttachmentsFolder);
    if (!found) return fail(staging_failed() + ":staging_root:" + found.error());
    if (!*found) return {};
    auto folder = TRY(open_staging_folder(*root, kTurnAttachmentsFolder));
    // A folder that cannot be emptied now is tried again at the next start.
    (void)remove_rooted_tree(folder, kSweepEntries, kSweepBytes, kSweepDepth);
    return {};
}

}  // namespace zembrook::attachments
