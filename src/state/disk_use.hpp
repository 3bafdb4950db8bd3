#pragma once
// Measuring and clearing the program's folders for the storage page. Walks
// have no depth, count or time limit; unreadable parts are skipped, never
// fatal; symbolic links are neither followed nor counted; sums saturate.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace zembrook {

// A file of at least this size with more than one name is not counted, so a
// large hard-linked file is not counted once per name.
inline constexpr std::uint64_t kLinkedFileFloorBytes = 1 << 20;

// Asked for each folder met below the starting path: true skips it.
using FolderSkipRule = std::function<bool(const std::filesystem::path& folder)>;
// Bytes of the files under `path` (a regular file: its own size).
std::uint64_t measure_folder_bytes(const std::filesystem::path& path, const FolderSkipRule& skip = {});

// Asked for each entry of a cleared folder: true keeps it.
using KeepRule = std::function<bool(const std::filesystem::path& entry)>;
struct ClearedBytes {
    std::uint64_t freed_bytes = 0;
    bool held = false;  // something could not be removed, or was kept inside a subfolder
};
// Removes the folder's contents but the kept entries; the folder stays.
ClearedBytes clear_cache_folder_contents(const std::filesystem::path& folder, const KeepRule& keep);

// Asked for each regular file of the tree: true selects it.
using FileSelectRule = std::function<bool(const std::filesystem::path& file)>;
std::vector<std::pair<std::filesystem::path, std::uint64_t>> list_clearable_files(const std::filesystem::path& folder,
                                                                                  const FileSelectRule& select);

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

}  // namespace zembrook
