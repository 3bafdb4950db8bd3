#pragma once
// Pictures and sounds the chat transcript shows, handed to the page as data
// URLs: message images (a picture attached to a sent message, kept under its
// SHA-256 in `message-images-v1`), chat pictures (pictures an agent handed
// back, in `chat-pictures-v1` as "<sha256>.png" or ".jpg") and chat sounds
// (any absolute path). Each is opened once, without following a final link
// and without waiting on a pipe or device, and read from the very descriptor
// whose kind and size were checked. Blocking: run on the blocking pool.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::attachments {

inline constexpr std::string_view kMessageImagesFolder = "message-images-v1";
inline constexpr std::string_view kChatPicturesFolder = "chat-pictures-v1";
inline constexpr std::uint64_t kMaxMessageImageBytes = 10'485'760;
inline constexpr std::uint64_t kMaxRawFallbackBytes = 2'097'152;
inline constexpr std::uint64_t kMaxChatPictureBytes = 16'777'216;
inline constexpr std::uint64_t kMaxChatSoundBytes = 25'165'824;

// The data folder, `message-images-v1`, the digest; none unless the digest
// is exactly 64 lower-case hexadecimal digits. Touches no disk.
std::optional<std::filesystem::path> locate_message_image(const std::filesystem::path& data_folder,
                                                          std::string_view sha256);

// A preview (or, failing one, the whole picture up to 2 MiB), or with `full`
// the whole picture; none for a missing, oversized or unknown picture.
// Errors: "message_image_hash_invalid", "message_image_read_failed:<error>",
// the preview's own errors.
Result<std::optional<std::string>> message_image_body(const std::filesystem::path& data_folder,
                                                      std::string_view sha256, bool full);

// Errors: "chat_picture_name_invalid", "chat_picture_read:<error>",
// "chat_picture_invalid".
Result<std::optional<std::string>> read_chat_picture_file(const std::filesystem::path& folder,
                                                          std::string_view sha256);

// Errors: "chat_sound_path_invalid: ", "chat_sound_format_invalid: ",
// "chat_sound_unreadable: <path>: <error>", "chat_sound_not_a_file: ",
// "chat_sound_too_large: ", each followed by the path.
Result<std::optional<std::string>> read_chat_sound_file(const std::filesystem::path& path);

}  // namespace zembrook::attachments
