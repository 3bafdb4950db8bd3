// The storage page: where the program keeps data, opening a place, moving
// one of the three movable folders, following a move, and freeing caches.
// The four asynchronous commands do their file work as one blocking job;
// the progress read only looks at the move marker.

#include "storage/commands.hpp"
#include "ipc/command_work.hpp"
#include "storage/storage_service.hpp"
#include "storage/storage_usage.hpp"

namespace zembrook {

// The answers' records, keys in the order the page reads them.
ZEMBROOK_RECORD(StorageMoveProgress, required<&R::location>("location"), required<&R::copied_bytes>("copiedBytes"),
                required<&R::total_bytes>("totalBytes"));
ZEMBROOK_RECORD(StorageUsageEntry, required<&R::id>("id"), required<&R::path>("path"),
                optional_null<&R::bytes>("bytes"), required<&R::movable>("movable"), required<&R::moved>("moved"),
                required<&R::yours>("yours"));
ZEMBROOK_RECORD(StorageOverview, required<&R::locations>("locations"),
                optional_null<&R::freeable_bytes>("freeableBytes"), optional_null<&R::moving>("moving"));
ZEMBROOK_RECORD(StorageMoveAnswer, required<&R::path>("path"), optional_null<&R::leftover>("leftover"));
ZEMBROOK_RECORD(StorageFreeAnswer, required<&R::freed_bytes>("freedBytes"), required<&R::held>("held"));

namespace {

using namespace ipc;

Result<StorageOverview> storage_overview(StorageService& storage, std::optional<bool> sizes) {
    return run_blocking<StorageOverview>(
        [context = storage.context(), sizes] { return storage_overview_body(context, sizes); });
}

Status storage_open_location(StorageService& storage, std::string id) {
    return run_blocking<void>([context = storage.context(), id] { return storage_open_location_body(context, id); });
}

Result<StorageMoveAnswer> storage_move_location(StorageService& storage, std::string id, std::string folder) {
    return run_blocking<StorageMoveAnswer>(
        [context = storage.context(), id, folder] { return storage_move_location_body(context, id, folder); });
}

Result<StorageFreeAnswer> storage_free_up_space(StorageService& storage) {
    return run_blocking<StorageFreeAnswer>([context = storage.context()] { return storage_free_up_space_body(context); });
}

std::optional<StorageMoveProgress> storage_move_progress() { return read_storage_move_progress(); }

constexpr CommandEntry kStorageCommands[] = {
    async_command<&storage_overview>("storage_overview", "sizes"),
    async_command<&storage_open_location>("storage_open_location", "id"),
    async_command<&storage_move_location>("storage_move_location", "id", "folder"),
    async_command<&storage_free_up_space>("storage_free_up_space"),
    sync_command<&storage_move_progress>("storage_move_progress"),
};

}  // namespace

std::span<const ipc::CommandEntry> storage_commands() { return kStorageCommands; }

}  // namespace zembrook
