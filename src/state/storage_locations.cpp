#include "state/storage_locations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "codec/record.hpp"

namespace zembrook {
namespace {

// The record of storage-locations-v1.json.
struct Kept {
    std::string schema;
    std::map<std::string, std::string> locations;
};
ZEMBROOK_RECORD(Kept, required<&R::schema>("schema"), defaulted<&R::locations>("locations"));

// The record of storage-move-pending-v1.json.
struct PendingMoveRecord {
    std::string schema;
    std::string folder;
};
ZEMBROOK_RECORD(PendingMoveRecord, required<&R::schema>("schema"), required<&R::folder>("folder"));
constexpr std::string_view kStorageMovePendingSchema = "zembrook.storageMovePending.v1";
constexpr std::size_t kStorageMovePendingMaxBytes = 64 * 1024;

namespace fs = std::filesystem;

struct KindInfo {
    std::string_view key;
    std::string_view folder_name;
};
constexpr std::array<KindInfo, 3> kKindInfo = {{
    {"assetLibrary", "Assets"},
    {"videoStudioWork", "video-studio"},
    {"steamPageWork", "steam-page"},
}};

std::string text_of(const fs::path& path) { return path_to_display_string(path); }

// The record names three folders; anything near this size is not ours.
constexpr std::size_t kStorageLocationsMaxBytes = 1024 * 1024;

constexpr std::string_view kNotReady =
    "storage_locations_not_ready: The app has not finished starting. Try again in a moment.";

enum class MoveOutcome { created, renamed, copied };

bool is_permission_error(int errnum) { return errnum == EACCES || errnum == EPERM; }

// Test builds can make every undo step fail: nothing runs between a move's
// steps, so no real condition reaches the reports below.
bool undo_step_fails_for_test() {
#ifdef ZEMBROOK_TEST_HOOKS
    if (std::getenv("ZEMBROOK_TEST_FAIL_STORAGE_UNDO") != nullptr) {
        errno = EIO;
        return true;
    }
#endif
    return false;
}

// Puts the folders back as they were before the move. The caller reports the
// move's own error; files that still name the new folder go to stderr. When a
// step fails the answer says where the person's folder really is, for the
// caller to add to its error; empty when everything was put back.
std::string undo_move(MoveOutcome outcome, const fs::path& source, const fs::path& target) {
    switch (outcome) {
    case MoveOutcome::created:
        if (undo_step_fails_for_test() || ::rmdir(target.c_str()) != 0)
            return "storage_move_undo_failed: The new empty folder " + text_of(target) +
                   " could not be removed: " + last_os_error();
        return {};
    case MoveOutcome::renamed:
        if (auto undone = rewrite_moved_path_references(target, target, source); !undone)
            std::fprintf(stderr, "storage_move_undo_failed:%s\n", undone.error().c_str());
        if (undo_step_fails_for_test() || ::rename(target.c_str(), source.c_str()) != 0)
            return "storage_move_undo_failed: The folder could not be moved back to " + text_of(source) +
                   "; it is now at " + text_of(target) + ": " + last_os_error();
        return {};
    case MoveOutcome::copied: {
        std::error_code ec;
        if (undo_step_fails_for_test()) ec = std::error_code(errno, std::generic_category());
        else fs::remove_all(target, ec);
        if (ec)
            return "storage_move_undo_failed: The folder is still at " + text_of(source) +
                   "; its partial copy at " + text_of(target) + " could not be removed: " + os_error_text(ec.value());
        return {};
    }
    }
    return {};
}

// The move's own error, followed by where the folder is when the undo failed.
std::string with_undo_report(std::string error, const std::string& undo_report) {
    if (undo_report.empty()) return error;
    return error + " (" + undo_report + ")";
}

// Steps that put the folder in place; answers what was done.
Result<MoveOutcome> place_folder(const fs::path& source, const fs::path& target, const StorageProgressFn& report) {
    struct stat info;
    if (lstat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode) && is_folder_empty_or_missing(target)) {
            if (::rmdir(target.c_str()) != 0)
                return fail("storage_move_target_taken: " + text_of(target) + ": " + last_os_error());
        } else {
            return fail("storage_move_target_taken: " + text_of(target) + " already exists.");
        }
    } else if (errno != ENOENT) {
        return fail("storage_move_target_unreadable: " + text_of(target) + ": " + last_os_error());
    }

    fs::path parent = target.parent_path();
    if (!target.has_parent_path() || parent == target)
        return fail("storage_move_target_invalid: " + text_of(target) + " has no parent folder.");
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail("storage_move_target_missing: " + text_of(parent) + " is not a folder.");

    if (lstat(source.c_str(), &info) != 0) {
        if (errno != ENOENT) return fail("storage_move_source_unreadable: " + text_of(source) + ": " + last_os_error());
        if (::mkdir(target.c_str(), 0777) != 0)
            return fail("storage_move_target_unwritable: " + text_of(target) + ": " + last_os_error());
        return MoveOutcome::created;
    }
    if (!S_ISDIR(info.st_mode)) return fail("storage_move_source_invalid: " + text_of(source) + " is not a folder.");

    if (::rename(source.c_str(), target.c_str()) == 0) {
        auto rewritten = rewrite_moved_path_references(target, source, target);
        if (!rewritten) {
            return fail(with_undo_report(std::move(rewritten.error()), undo_move(MoveOutcome::renamed, source, target)));
        }
        return MoveOutcome::renamed;
    }
    int errnum = errno;
    if (is_cross_device_error(errnum)) {
        TRY_STATUS(copy_storage_tree(source, target, report));
        return MoveOutcome::copied;
    }
    if (is_permission_error(errnum))
        return fail("storage_move_in_use: A file in " + text_of(source) + " is open in another program: " +
                    os_error_text(errnum));
    return fail("storage_move_failed: " + text_of(source) + " to " + text_of(target) + ": " + os_error_text(errnum));
}

}  // namespace

std::string_view storage_kind_key(StorageKind kind) { return kKindInfo[storage_kind_index(kind)].key; }

std::string_view storage_kind_folder_name(StorageKind kind) { return kKindInfo[storage_kind_index(kind)].folder_name; }

std::optional<StorageKind> storage_kind_from_key(std::string_view key) {
    for (auto kind : kStorageKinds)
        if (storage_kind_key(kind) == key) return kind;
    return std::nullopt;
}

std::string comparable_path_text(const fs::path& path) {
    std::string text = path_to_display_string(path);
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

bool same_storage_path(const fs::path& a, const fs::path& b) { return comparable_path_text(a) == comparable_path_text(b); }

bool is_same_or_inside(const fs::path& a, const fs::path& b) {
    auto a_text = comparable_path_text(a);
    auto b_text = comparable_path_text(b);
    if (a_text == b_text) return true;
    return a_text.size() > b_text.size() && a_text.starts_with(b_text) && a_text[b_text.size()] == '/';
}

bool is_folder_empty_or_missing(const fs::path& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return ec == std::errc::no_such_file_or_directory;
    return it == fs::directory_iterator();
}

bool is_cross_device_error(int errnum) { return errnum == EXDEV; }

std::array<std::string, 3> path_text_forms(const fs::path& path) {
    std::string text = comparable_path_text(path);
    std::string doubled, forward;
    for (char c : text) {
        doubled += c;
        if (c == '\\') doubled += '\\';
        forward += c == '\\' ? '/' : c;
    }
    return {doubled, forward, text};
}

Result<StorageLocations> read_storage_locations_file(const fs::path& support_folder) {
    fs::path file = support_folder / kStorageLocationsFileName;
    std::string unreadable = "storage_locations_unreadable: " + text_of(file) + ": ";
    auto read = read_own_file(file, kStorageLocationsMaxBytes);
    if (!read) return fail(unreadable + std::string(own_file_error_reason(read.error())));
    if (!*read) return StorageLocations{};
    const std::string& text = **read;
    if (utf8_lossy(text) != text) return fail(unreadable + "stream did not contain valid UTF-8");
    auto kept = codec::read<Kept>(text);
    if (!kept) return fail(unreadable + kept.error());
    if (kept->schema != kStorageLocationsSchema) return fail(unreadable + "schema " + kept->schema);
    return std::move(kept->locations);
}

Status write_storage_locations_file(const fs::path& support_folder, const StorageLocations& locations) {
    for (const auto& [key, path] : locations) {
        if (utf8_lossy(key) != key || utf8_lossy(path) != path)
            return fail("storage_locations_unwritten: path contains invalid UTF-8 characters");
    }
    std::string text = codec::write_pretty(Kept{kStorageLocationsSchema, locations});
    fs::path file = support_folder / kStorageLocationsFileName;
    auto written = write_own_file(file, text);
    if (!written)
        return fail("storage_locations_unwritten: " + text_of(file) + ": " +
                    std::string(own_file_error_reason(written.error())));
    return {};
}

bool is_storage_move_copy_name(std::string_view name) {
    constexpr std::string_view kMoving = "-moving-";
    constexpr std::size_t kIdDigits = 32;
    if (!name.starts_with('.') || name.size() < 1 + kMoving.size() + kIdDigits) return false;
    std::string_view id = name.substr(name.size() - kIdDigits);
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    std::string_view head = name.substr(1, name.size() - 1 - kIdDigits);
    if (!head.ends_with(kMoving)) return false;
    head.remove_suffix(kMoving.size());
    for (const auto& info : kKindInfo)
        if (head == info.folder_name) return true;
    return false;
}

Result<std::optional<fs::path>> read_storage_move_pending(const fs::path& support_folder) {
    fs::path file = support_folder / kStorageMovePendingFileName;
    std::string unreadable = "storage_move_pending_unreadable: " + text_of(file) + ": ";
    auto read = read_own_file(file, kStorageMovePendingMaxBytes);
    if (!read) return fail(unreadable + std::string(own_file_error_reason(read.error())));
    if (!*read) return std::optional<fs::path>();
    auto record = codec::read<PendingMoveRecord>(**read);
    if (!record) return fail(unreadable + record.error());
    if (record->schema != kStorageMovePendingSchema) return fail(unreadable + "schema " + record->schema);
    if (!record->folder.starts_with("/")) return fail(unreadable + "the folder is not a full path");
    return std::optional<fs::path>(fs::path(record->folder));
}

Status remove_storage_move_pending(const fs::path& support_folder) {
    fs::path file = support_folder / kStorageMovePendingFileName;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return fail("storage_move_pending_unremoved: " + text_of(file) + ": " + last_os_error());
    return {};
}

fs::path storage_target_folder_for(const fs::path& picked, StorageKind kind) {
    auto name = storage_kind_folder_name(kind);
    if (picked.filename() == name && is_folder_empty_or_missing(picked)) return picked;
    return picked / name;
}

bool StorageRegistry::set_support_folder(const fs::path& folder) {
    std::lock_guard lock(support_lock_);
    if (support_) return false;
    support_ = folder;
    return true;
}

std::optional<fs::path> StorageRegistry::support_folder() const {
    std::lock_guard lock(support_lock_);
    return support_;
}

Result<StorageLocationState> StorageRegistry::read_location(StorageKind kind) {
    {
        std::lock_guard lock(marker_lock_);
        if (marker_ && marker_->location == storage_kind_key(kind))
            return StorageLocationState{StorageLocationState::Kind::moving, {}};
    }
    StorageLocations locations;
    {
        std::lock_guard lock(cache_lock_);
        if (cache_) {
            locations = *cache_;
        } else {
            auto support = support_folder();
            if (!support) return fail(std::string(kNotReady));
            locations = TRY(read_storage_locations_file(*support));
            cache_ = locations;
        }
    }
    auto found = locations.find(std::string(storage_kind_key(kind)));
    if (found == locations.end()) return StorageLocationState{};
    return StorageLocationState{StorageLocationState::Kind::chosen, fs::path(found->second)};
}

Result<fs::path> StorageRegistry::resolve_folder(StorageKind kind, const fs::path& default_folder) {
    auto state = TRY(read_location(kind));
    switch (state.kind) {
    case StorageLocationState::Kind::by_default:
        return default_folder;
    case StorageLocationState::Kind::chosen:
        return state.folder;
    case StorageLocationState::Kind::moving:
        break;
    }
    return fail("storage_moving: Zembrook is moving the " + std::string(storage_kind_folder_name(kind)) +
                " folder. Try again when the move finishes.");
}

Status StorageRegistry::begin_move(StorageKind kind) {
    std::lock_guard lock(marker_lock_);
    if (marker_) return fail("storage_move_running: Another folder is being moved. Try again when it finishes.");
    if (held_for_sweep_)
        return fail("storage_move_running: Zembrook is clearing what an earlier move left. Try again in a moment.");
    marker_ = StorageMoveProgress{std::string(storage_kind_key(kind)), 0, 0};
    return {};
}

bool StorageRegistry::hold_moves_for_sweep() {
    std::lock_guard lock(marker_lock_);
    if (marker_ || held_for_sweep_) return false;
    held_for_sweep_ = true;
    return true;
}

void StorageRegistry::release_moves_for_sweep() {
    std::lock_guard lock(marker_lock_);
    held_for_sweep_ = false;
}

void StorageRegistry::end_move() {
    std::lock_guard lock(marker_lock_);
    marker_.reset();
}

void StorageRegistry::report_move_progress(std::uint64_t copied, std::uint64_t total) {
    std::lock_guard lock(marker_lock_);
    if (!marker_) return;
    marker_->copied_bytes = copied;
    marker_->total_bytes = total;
}

std::optional<StorageMoveProgress> StorageRegistry::read_move_progress() const {
    std::lock_guard lock(marker_lock_);
    return marker_;
}

Result<std::optional<fs::path>> StorageRegistry::move_location(StorageKind kind, const fs::path& source,
                                                               const fs::path& target, const fs::path& default_folder) {
    using Leftover = std::optional<fs::path>;
    if (same_storage_path(source, target)) return Leftover{};
    if (!text_of(target).starts_with("/"))
        return fail("storage_move_target_invalid: " + text_of(target) + " is not a full path.");
    if (is_same_or_inside(target, source) || is_same_or_inside(source, target))
        return fail("storage_move_inside: " + text_of(source) + " and " + text_of(target) + " are inside one another.");

    // The copy is made beside the target: a start after a killed move finds
    // it through this record.
    auto support_for_record = support_folder();
    if (!support_for_record) return fail(std::string(kNotReady));
    {
        std::string text = codec::write(PendingMoveRecord{std::string(kStorageMovePendingSchema),
                                                          utf8_lossy(target.parent_path().native())});
        if (auto written = write_own_file(*support_for_record / kStorageMovePendingFileName, text); !written)
            return fail("storage_locations_unwritten: " + std::string(own_file_error_reason(written.error())));
    }
    struct PendingRecordRemoval {
        const fs::path& support;
        ~PendingRecordRemoval() {
            if (auto removed = remove_storage_move_pending(support); !removed)
                std::fprintf(stderr, "%s\n", removed.error().c_str());
        }
    } pending_removal{*support_for_record};

    auto outcome = TRY(place_folder(source, target, [this](std::uint64_t copied, std::uint64_t total) {
        report_move_progress(copied, total);
    }));

    auto record = [&]() -> Status {
        auto support = support_folder();
        if (!support) return fail(std::string(kNotReady));
        std::lock_guard lock(cache_lock_);
        StorageLocations locations = cache_ ? *cache_ : TRY(read_storage_locations_file(*support));
        std::string key(storage_kind_key(kind));
        if (same_storage_path(target, default_folder)) locations.erase(key);
        else locations[key] = target.native();
        TRY_STATUS(write_storage_locations_file(*support, locations));
        cache_ = std::move(locations);
        return {};
    }();
    if (!record) {
        return fail(with_undo_report(std::move(record.error()), undo_move(outcome, source, target)));
    }

    if (outcome != MoveOutcome::copied) return Leftover{};
    std::error_code ec;
    fs::remove_all(source, ec);
    if (!ec) return Leftover{};
    struct stat info;
    if (::stat(source.c_str(), &info) == 0) return Leftover{source};
    return Leftover{};
}

StorageRegistry& storage_registry() {
    static StorageRegistry registry;
    return registry;
}

bool set_storage_support_folder(const fs::path& folder) { return storage_registry().set_support_folder(folder); }

Result<StorageLocationState> read_storage_location(StorageKind kind) { return storage_registry().read_location(kind); }

Result<fs::path> resolve_storage_folder(StorageKind kind, const fs::path& default_folder) {
    return storage_registry().resolve_folder(kind, default_folder);
}

Status begin_storage_move(StorageKind kind) { return storage_registry().begin_move(kind); }

void end_storage_move() { storage_registry().end_move(); }

void report_storage_move_progress(std::uint64_t copied, std::uint64_t total) {
    storage_registry().report_move_progress(copied, total);
}

std::optional<StorageMoveProgress> read_storage_move_progress() { return storage_registry().read_move_progress(); }

Result<std::optional<fs::path>> move_storage_location(StorageKind kind, const fs::path& current, const fs::path& target,
                                                      const fs::path& default_folder) {
    return storage_registry().move_location(kind, current, target, default_folder);
}

}  // namespace zembrook
