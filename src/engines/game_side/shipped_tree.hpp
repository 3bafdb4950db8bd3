#pragma once
// Mirrors a folder the program ships (its editor add-on, GodotSteam) into a
// project through the project file layer: only files whose bytes differ
// are written (each by an atomic rooted write), so an unchanged add-on
// costs reads only and keeps its files' times. ".DS_Store" and ".godot"
// never come along; links in the source are passed over; the first failure
// ends the copy and what was written stays.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

inline constexpr std::uint64_t kShippedFileMaxBytes = 256ull * 1024 * 1024;
inline constexpr int kShippedTreeMaxDepth = 32;

using ShippedEntryFilter = std::function<bool(std::string_view name)>;
using KeepExistingHook = std::function<bool(std::string_view destination)>;

// Whether a name may come along when ".test." files stay behind.
bool not_a_test_file(std::string_view name);

// The number of files written. Errors: "rooms_addon_root_failed:<error>",
// "rooms_addon_read_failed:<os>", "rooms_addon_entry_failed:<os>",
// "rooms_addon_dir_failed:<path>:<error>", "rooms_addon_file_failed:<path>:<os>",
// "rooms_addon_write_failed:<path>:<error>".
Result<std::uint64_t> sync_shipped_tree_into_project(const std::filesystem::path& source, const ProjectRootHandle& root,
                                                     std::string_view destination, const ShippedEntryFilter& filter,
                                                     const KeepExistingHook& keep_existing = {});

}  // namespace zembrook::engines
