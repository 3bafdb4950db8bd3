#pragma once
// The bodies of the storage page's commands: where the program keeps data and
// how much room each place takes, opening a place, moving one of the three
// movable folders, and freeing caches and leftovers. All but the progress
// read are blocking file work for worker threads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "state/disk_use.hpp"
#include "state/storage_locations.hpp"

namespace zembrook {

// What the commands read of the application.
struct StorageContext {
    std::filesystem::path support_folder;  // the canonical data folder
    std::filesystem::path database_path;
    std::optional<std::filesystem::path> local_data_folder;  // the application's local data folder
    std::optional<std::filesystem::path> executable;         // the running program
    bool turn_running = false;                               // any chat has a running turn
    // Shows a path in the file manager.
    std::function<Status(const std::filesystem::path&)> reveal;
    // The storage locations' state; the process's own when null.
    StorageRegistry* registry = nullptr;

    StorageRegistry& locations() const { return registry != nullptr ? *registry : storage_registry(); }
};

struct StorageUsageEntry {
    std::string id;
    std::string path;
    std::optional<std::uint64_t> bytes;  // none: sizes not asked for, or the kind is moving
    bool movable = false;
    bool moved = false;
    bool yours = false;
};

Result<std::vector<StorageUsageEntry>> measure_storage_usage(const StorageContext& context, bool sizes);

// One thing clearing removes.
struct CacheEntry {
    enum class Sort { turn_leftovers, folder_contents, matching_files } sort = Sort::folder_contents;
    std::filesystem::path place;
    KeepRule keep;           // folder contents
    FileSelectRule select;   // matching files
};

std::vector<CacheEntry> measure_cache_usage(const StorageContext& context);
std::uint64_t count_freeable_bytes(const StorageContext& context, const std::vector<CacheEntry>& entries);

struct StorageOverview {
    std::vector<StorageUsageEntry> locations;
    std::optional<std::uint64_t> freeable_bytes;
    std::optional<StorageMoveProgress> moving;
};

struct StorageMoveAnswer {
    std::string path;
    std::optional<std::string> leftover;
};

struct StorageFreeAnswer {
    std::uint64_t freed_bytes = 0;
    bool held = false;
};

// `sizes` absent or null means true.
Result<StorageOverview> storage_overview_body(const StorageContext& context, std::optional<bool> sizes);
// Errors: "storage_location_unknown: …", "storage_folder_unmade: …",
// "reveal_path_missing: …" and the file manager's refusal.
Status storage_open_location_body(const StorageContext& context, std::string_view id);
// Errors: "storage_location_unmovable: …", "storage_move_target_missing: …",
// "storage_move_turn_running: …", "storage_move_video_running: …" and every
// error of the move.
Result<StorageMoveAnswer> storage_move_location_body(const StorageContext& context, std::string_view id,
                                                     std::string_view folder);
// Error: "storage_free_turn_running: …".
Result<StorageFreeAnswer> storage_free_up_space_body(const StorageContext& context);

}  // namespace zembrook
