#pragma once
// The one place that decides whether a file may be attached to a chat
// message: it opens, checks and reads the files the person chose, dropped or
// pasted, and names each one safely for display. The director's send reads a
// message's attachments again through `read_attachment_files`.
//
// Every failure is "director_attachment_" and a code: too_many,
// unsupported_type, not_a_file, too_large, total_too_large, unreadable,
// not_utf8, type_mismatch, images_not_supported. All of it blocks on the
// file system: callers run it on the blocking pool.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::attachments {

inline constexpr std::string_view kErrorPrefix = "director_attachment_";
inline constexpr std::size_t kMaxFilesPerCall = 8;
inline constexpr std::uint64_t kMaxTextBytes = 262'144;
inline constexpr std::uint64_t kMaxPictureBytes = 10'485'760;
inline constexpr std::uint64_t kMaxBytesPerCall = 20'971'520;
inline constexpr std::size_t kMaxDisplayNameBytes = 64;

// "director_attachment_" + code.
std::string attachment_error(std::string_view code);

// The file opened without following a final link and without waiting on a
// pipe or device: a regular file of this user, with its size at opening.
struct OpenedAttachment {
    UniqueFd fd;
    std::uint64_t size = 0;
};
Result<OpenedAttachment> open_attachment_file(const std::filesystem::path& path);

// A picture path for a preview: its kind must be a picture and its size at
// most the picture limit.
Result<OpenedAttachment> open_image_attachment(const std::filesystem::path& path);

struct AttachmentFile {
    std::string display_name;
    std::string content;
    AttachmentKind kind = AttachmentKind::text;
};

// Each path checked and read completely before the next; the first failure
// ends the call. One call holds at most 20 MiB of content.
Result<std::vector<AttachmentFile>> read_attachment_files(const std::vector<std::filesystem::path>& paths);

// The entries the page keeps with a draft, in the order of `paths`.
Result<std::vector<DirectorAttachment>> inspect_attachment_files(const std::vector<std::filesystem::path>& paths);

// As above; when pictures are not allowed, any picture path among them
// refuses the whole call before a file is opened.
Result<std::vector<DirectorAttachment>> inspect_attachments_checking_images(
    const std::vector<std::filesystem::path>& paths, bool images_allowed);

// A name of 1 to 64 bytes of ASCII letters, digits, ".", "-" and "_" made
// from a file name.
std::string attachment_display_name(std::string_view file_name);

}  // namespace zembrook::attachments
