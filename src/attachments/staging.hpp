#pragma once
// The two staging folders below the data folder, both this user's and
// exactly 0700: `director-clipboard-v1` keeps pasted texts and pictures as
// files of their own, `director-attachments-v1` keeps the copies of a
// message's attachments for its turn and is emptied at every start-up.
// Blocking: callers run these on the blocking pool.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::attachments {

inline constexpr std::string_view kClipboardFolder = "director-clipboard-v1";
inline constexpr std::string_view kTurnAttachmentsFolder = "director-attachments-v1";

// Made 0700 when missing; an existing one must be a folder of this user with
// mode exactly 0700. Any failure is "director_attachment_staging_failed".
Result<ProjectRootHandle> ensure_staging_folder(const ProjectRootHandle& data_root, std::string_view name);
// The second half of the above, for a folder already looked up.
Result<ProjectRootHandle> open_staging_folder(const ProjectRootHandle& data_root, std::string_view name);

// Pasted text, kept whole, as "message-<8 hex>.txt" in the clipboard folder;
// answers that file inspected. A text the reader refuses (a byte 0) is
// removed again, so a refusal leaves nothing behind.
Result<std::vector<DirectorAttachment>> stage_clipboard_text(std::string_view text,
                                                             const std::filesystem::path& data_folder);
// A pasted picture as "pasted-<uuid>.<png|jpg|gif|webp>" in the clipboard folder.
Result<std::vector<DirectorAttachment>> stage_clipboard_image(std::string_view bytes,
                                                              const std::filesystem::path& data_folder);

// Start-up: empties `director-attachments-v1` (bounded: 4,096 entries,
// 4 GiB, depth 2) without creating it; the removal's own outcome is not
// reported.
Status clear_attachment_staging(const std::filesystem::path& data_folder);

}  // namespace zembrook::attachments
