#pragma once
// Which files a chat message can carry, by the file name's extension (ASCII
// letters compared in lower case): pictures and text files.

#include <filesystem>
#include <optional>

namespace zembrook::chats {

enum class AttachmentKind { image, text };

std::optional<AttachmentKind> attachment_kind_of_path(const std::filesystem::path& path);

}  // namespace zembrook::chats
