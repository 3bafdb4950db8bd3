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
// What a shared game's entries may unpack to (its download is held to
// kSharedGameDownloadLimit).
inline constexpr std::uint64_t kZipLinkUnpackLimit = 32ULL << 30;
// The game's folder name, then "<name> 2" … up to this number.
inline constexpr int kZipLinkFolderNumbers = 99;
// How deep below the unpacked folder the project is looked for.
inline constexpr std::uint32_t kZipLinkProjectDepth = 3;

// The game's name a normalised https .zip address gives: for a GitHub
// archive ("/<owner>/<repository>/archive/...") the repository's name;
// otherwise the last path segment, per-cent decoded, without its ".zip"
// (any case) and trimmed. Cut to 80 characters and trimmed again.
// "creator_zip_name_invalid: …" when that gives no usable name.
Result<std::string> zip_link_game_name(std::string_view address);

// Where the work reads and writes.
struct ZipLinkPlaces {
    std::filesystem::path data_folder;  // holds "creator-downloads"
    std::filesystem::path local_db;     // holds the new-games folder setting
};

// A link already read: the address to download, the game's folder name and
// the operation id (checked by the caller).
struct ZipLinkJob {
    std::string address;
    std::string folder_name;
    std::string operation;
};

// The work after the link was read: download, checks, unpacking, lifting.
// Answers the project folder's path; "creator_zip_operation_invalid" while
// another work of the same operation id runs.
Result<std::string> open_game_from_zip_address(ipc::AppHandle& app, const ZipLinkPlaces& places,
                                               const ZipLinkJob& job);

// The whole work from the link as the creator gave it: "creator_zip_invalid"
// for anything but an https .zip link, "creator_zip_operation_invalid" for
// an operation id other than 1 to 64 of a-z, 0-9 and "-"; then the name,
// then open_game_from_zip_address. Runs on a blocking worker thread.
Result<std::string> open_game_from_zip_link(ipc::AppHandle& app, std::string_view src, std::string_view operation);

}  // namespace zembrook::projects
