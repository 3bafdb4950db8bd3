#pragma once
// Which files a chat message can carry, by the file name's extension (ASCII
// letters compared in lower case): pictures and text files. The same two
// lists, in this order, make the attachment picker's filters.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "attachments/attachment_records.hpp"

namespace zembrook::attachments {

std::span<const std::string_view> picture_extensions();  // 5
std::span<const std::string_view> text_extensions();     // 35; "svg" is text

// None for a name without an extension (".env" has none), or one in neither list.
std::optional<AttachmentKind> attachment_kind_of_path(const std::filesystem::path& path);

// A picture's type by its first bytes: "png", "jpeg", "gif", "webp", or none.
std::optional<std::string_view> sniff_image_type(std::string_view bytes);
// The MIME type of such a type ("image/png", ...).
std::string_view image_mime_of_type(std::string_view type);
// The type a picture extension names ("jpg" and "jpeg" name "jpeg").
std::string_view image_type_of_extension(std::string_view lower_extension);

}  // namespace zembrook::attachments
