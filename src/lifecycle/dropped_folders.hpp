#pragma once
// A drop of files and folders onto the chat as a short list of files to
// attach: a dropped folder gives its own pictures and text files (one level,
// in path order); anything else passes as it is; at most 8 in all.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook::lifecycle {

inline constexpr std::size_t kDropLimit = 8;
// A dropped folder is listed up to this many entries: a huge folder never
// stalls the drop.
inline constexpr std::size_t kDroppedFolderEntryLimit = 10'000;

struct DroppedFiles {
    std::vector<std::string> files;
    std::uint64_t left_out = 0;
};
ZEMBROOK_RECORD(DroppedFiles, codec::required<&R::files>("files"), codec::required<&R::left_out>("leftOut"));
ZEMBROOK_RECORD_IN_SOURCE(DroppedFiles);

// "dropped_folder_unreadable:<os error>" when a dropped folder cannot be listed.
Result<DroppedFiles> expand_dropped_folders(const std::vector<std::string>& paths);

}  // namespace zembrook::lifecycle
