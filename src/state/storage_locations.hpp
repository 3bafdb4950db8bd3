#pragma once
// The three data folders a person may place anywhere (asset library, video
// studio work, Steam page work), the record of chosen places
// (storage-locations-v1.json in the support folder), and moving a folder to
// a new place: a rename on one file system, otherwise a verified copy, with
// every step before the record is written undone when a later one fails.
// All work here is blocking file work for worker threads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

enum class StorageKind { asset_library, video_studio_work, steam_page_work };
inline constexpr std::array<StorageKind, 3> kStorageKinds = {StorageKind::asset_library, StorageKind::video_studio_work,
                                                             StorageKind::steam_page_work};
// "assetLibrary", "videoStudioWork", "steamPageWork": the file's and the commands' key.
std::string_view storage_kind_key(StorageKind kind);
// "Assets", "video-studio", "steam-page": named in messages and target folders.
std::string_view storage_kind_folder_name(StorageKind kind);
std::optional<StorageKind> storage_kind_from_key(std::string_view key);
inline std::size_t storage_kind_index(StorageKind kind) { return static_cast<std::size_t>(kind); }

inline constexpr const char* kStorageLocationsFileName = "storage-locations-v1.json";
inline constexpr const char* kStorageLocationsSchema = "zembrook.storageLocations.v1";

// Key to folder path. Keys other than the three kinds are kept and written back.
using StorageLocations = std::map<std::string, std::string>;

struct StorageLocationState {
    enum class Kind { by_default, chosen, moving } kind = Kind::by_default;
    std::filesystem::path folder;  // for `chosen`
};

struct StorageMoveProgress {
    std::string location;  // the kind's key
    std::uint64_t copied_bytes = 0;
    std::uint64_t total_bytes = 0;
    friend bool operator==(const StorageMoveProgress&, const StorageMoveProgress&) = default;
};

// ---- comparing paths (text only: nothing is resolved) ----------------------
// The display text without trailing "/" and "\".
std::string comparable_path_text(const std::filesystem::path& path);
bool same_storage_path(const std::filesystem::path& a, const std::filesystem::path& b);
// `a` is `b` or lies below it.
bool is_same_or_inside(const std::filesystem::path& a, const std::filesystem::path& b);
bool is_folder_empty_or_missing(const std::filesystem::path& path);
bool is_cross_device_error(int errnum);
// The texts under which a folder may be written in JSON files: backslashes
// doubled, backslashes turned into "/", and unchanged.
std::array<std::string, 3> path_text_forms(const std::filesystem::path& path);

// ---- the record file --------------------------------------------------------
// A missing file is an empty map. Error: "storage_locations_unreadable: …".
Result<StorageLocations> read_storage_locations_file(const std::filesystem::path& support_folder);
// Replaces the file through a flushed temporary file and a rename. Error:
// "storage_locations_unwritten: …".
Status write_storage_locations_file(const std::filesystem::path& support_folder, const StorageLocations& locations);

// ---- moving -----------------------------------------------------------------
// The folder that becomes the kind's place when the person picks `picked`:
// the picked folder itself when it is named like the kind's folder and is
// empty or missing, otherwise the kind's folder inside it.
std::filesystem::path storage_target_folder_for(const std::filesystem::path& picked, StorageKind kind);

// Called with (copied bytes, total bytes) while a copy runs.
using StorageProgressFn = std::function<void(std::uint64_t, std::uint64_t)>;

// Copies a folder tree into a temporary folder beside `target`, checking the
// free space first and every file's SHA-256 after, then renames it into
// place. Refuses symbolic links. A failure removes the temporary folder.
Status copy_storage_tree(const std::filesystem::path& source, const std::filesystem::path& target,
                         const StorageProgressFn& report);

// Whether `name` has the shape of a move's temporary copy beside its target:
// "." + one kind's folder name + "-moving-" + 32 lower-case hex digits.
bool is_storage_move_copy_name(std::string_view name);

// The folder a running move makes its copy in (the target's parent), kept
// in the support folder from before the move starts until it ends, so a
// start after a killed move finds the copy it left. The record file:
inline constexpr const char* kStorageMovePendingFileName = "storage-move-pending-v1.json";
// None when no record is there. Error: "storage_move_pending_unreadable: …".
Result<std::optional<std::filesystem::path>> read_storage_move_pending(const std::filesystem::path& support_folder);
// Removes the record; one already gone is no error.
Status remove_storage_move_pending(const std::filesystem::path& support_folder);

// Makes the JSON files inside a moved folder name `new_folder` where they
// named `old_folder`. Files are replaced through a temporary file; links are
// never followed; the new path is written JSON-escaped.
Status rewrite_moved_path_references(const std::filesystem::path& root, const std::filesystem::path& old_folder,
                                     const std::filesystem::path& new_folder);

// The process-wide state of the storage locations: the support folder (set
// once by start-up), the cache of the record file and the move marker, each
// behind its own lock. No path takes two of the locks at once.
class StorageRegistry {
public:
    // The first call wins; later calls change nothing and answer false.
    bool set_support_folder(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> support_folder() const;

    Result<StorageLocationState> read_location(StorageKind kind);
    // The chosen folder, or `default_folder`; refuses while the kind moves.
    Result<std::filesystem::path> resolve_folder(StorageKind kind, const std::filesystem::path& default_folder);

    // Refused while another move runs or the start-up sweep of a killed
    // move's copies holds the moves.
    Status begin_move(StorageKind kind);
    void end_move();
    // The start-up sweep: false while a move runs; otherwise no move begins
    // until release_moves_for_sweep.
    bool hold_moves_for_sweep();
    void release_moves_for_sweep();
    void report_move_progress(std::uint64_t copied, std::uint64_t total);
    std::optional<StorageMoveProgress> read_move_progress() const;

    // Moves the kind's folder from `current` to `target` and records it;
    // answers the old folder when it could not be removed after a copy. The
    // target's parent is kept in the pending record while the move runs.
    Result<std::optional<std::filesystem::path>> move_location(StorageKind kind, const std::filesystem::path& current,
                                                               const std::filesystem::path& target,
                                                               const std::filesystem::path& default_folder);

private:
    mutable std::mutex support_lock_;  // guards support_
    std::optional<std::filesystem::path> support_;
    std::mutex cache_lock_;  // guards cache_; held by a move from reading to caching the written map
    std::optional<StorageLocations> cache_;
    mutable std::mutex marker_lock_;  // guards marker_
    std::optional<StorageMoveProgress> marker_;
    bool held_for_sweep_ = false;  // guarded by marker_lock_
};

// The process's one registry, and the operations on it under their own names.
StorageRegistry& storage_registry();
bool set_storage_support_folder(const std::filesystem::path& folder);
Result<StorageLocationState> read_storage_location(StorageKind kind);
Result<std::filesystem::path> resolve_storage_folder(StorageKind kind, const std::filesystem::path& default_folder);
Status begin_storage_move(StorageKind kind);
void end_storage_move();
void report_storage_move_progress(std::uint64_t copied, std::uint64_t total);
std::optional<StorageMoveProgress> read_storage_move_progress();
Result<std::optional<std::filesystem::path>> move_storage_location(StorageKind kind, const std::filesystem::path& current,
                                                                   const std::filesystem::path& target,
                                                                   const std::filesystem::path& default_folder);

}  // namespace zembrook
