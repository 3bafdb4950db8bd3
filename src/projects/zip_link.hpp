#pragma once
// A game shared as a link to a .zip: downloaded into the data folder's
// "creator-downloads", checked (a Godot project inside, at most 32 GiB
// declared), unpacked into a new folder of the creator's games folder, and
// lifted out of a lone wrapping folder. The archive is deleted whatever the
// outcome. The operation id keys the progress events and the cancel
// registry the template downloads use.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "ipc/app_handle.hpp"

namespace zembrook::projects {

// At most this many characters of a name read from a link are kept.
inline constexpr std::size_t kZipLinkNameChars = 80;
// What a shared game may download, and what its entries may unpack to.
inline constexpr std::uint64_t kZipLinkDownloadLimit = 8ULL << 30;
inline constexpr std::uint64_t kZipLinkUnpackLimit = 32ULL << 30;
// The game's folder name, then "<name> 2" … up to this number.
inline constexpr int kZipLinkFolderNumbers = 99;
// How deep below the unpacked folder the project is looked for.
inline constexpr std::uint32_t kZipLinkProjectDepth = 3;
inline constexpr std::string_view kZipLinkDownloadFolder = "creator-downloads";

// The game's name a normalised https .zip address gives: for a GitHub
// archive ("/<owner>/<repository>/archive/...") the repository's name;
// otherwise the last path segment, per-cent decoded, without its ".zip"
// (any case) and trimmed. Cut to 80 characters and trimmed again.
// "creator_zip_name_invalid: …" when that gives no usable name.
Result<std::string> zip_link_game_name(std::string_view address);

}  // namespace zembrook::projects
