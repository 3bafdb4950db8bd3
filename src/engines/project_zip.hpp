#pragma once
// Game projects that arrive as a .zip: the project folders a zip holds, and
// unpacking it beside itself into a new folder named after it.
//
// Unpacking never trusts the zip: every entry is checked before anything is
// written (no absolute names, no "..", no backslash climbs, no links or
// devices; at most 200,000 entries; at most 32 GiB and the free space
// declared; at most 200 times the zip's size once above 16 MiB), the bytes of
// each entry are counted against its declared size, and the files go into a
// fresh hidden sibling ".<name>.unpacking-<suffix>" through held descriptors,
// each created exclusively. Only a complete unpacking is renamed into place;
// anything else removes the hidden folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::engines {

inline constexpr std::uint64_t kZipMaxEntries = 200'000;
inline constexpr std::uint64_t kZipMaxDeclaredBytes = 32ULL << 30;
inline constexpr std::uint64_t kZipRatioFloorBytes = 16ULL << 20;
inline constexpr std::uint64_t kZipMaxRatio = 200;
inline constexpr std::size_t kZipDirectoryBuffer = 8 * 1024;
inline constexpr std::size_t kZipCopyPiece = 1024 * 1024;
inline constexpr std::uint64_t kZipCheckEveryBytes = 8ULL << 20;

// The project folder a zip entry marks: its folder components joined with
// "/" ("" for the top level) when the last component is "project.godot", it
// has at most four components and no folder component starts with "." or is
// "node_modules". Slashes and backslashes both separate components.
std::optional<std::string> zip_entry_project_folder(std::string_view entry_name);

// The unpack folder beside a zip: its parent joined with its stem, trimmed
// of white space; none when that gives no usable name.
std::optional<std::filesystem::path> zip_target_folder(const std::filesystem::path& zip);

// The project folders inside the zip, sorted by bytes, without repeats.
Result<std::vector<std::string>> list_zip_projects(const std::filesystem::path& zip);

// The uncompressed bytes the zip's entries declare, added up (the sum stops
// at the largest number). Reads only the headers; past 200,000 entries it
// refuses like an unpacking would.
Result<std::uint64_t> zip_declared_bytes(const std::filesystem::path& zip);

// "project_zip_unpack_failed: " and the system's text.
std::string project_zip_unpack_error(int errnum);

// Unpacks `zip` into the new folder `target` (see above). `check` runs
// before each entry and every 8 MiB of data; its error ends the unpacking.
Status unpack_project_zip_into(const std::filesystem::path& zip, const std::filesystem::path& target,
                               const StopCheck& check);

}  // namespace zembrook::engines
