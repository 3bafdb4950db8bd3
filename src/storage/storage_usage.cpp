#include "storage/storage_usage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "asset_turns/asset_turn_recovery.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "storage/media_folders.hpp"
#include "storage/user_dirs.hpp"
#include "video_studio/video_studio_activity.hpp"
#include "local_models/download_folders.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool can_examine(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::uint64_t> measured(bool sizes, const fs::path& path, const FolderSkipRule& skip = {}) {
    if (!sizes) return std::nullopt;
    return measure_folder_bytes(path, skip);
}

StorageUsageEntry place(std::string id, const fs::path& path, std::optional<std::uint64_t> bytes, bool yours) {
    return {std::move(id), path_to_display_string(path), bytes, false, false, yours};
}

Result<fs::path> games_folder(const StorageContext& context) {
    auto db = TRY(open_local_state_db(context.database_path));
    auto chosen = TRY(read_new_games_folder_setting(db));
    if (chosen) return fs::path(*chosen);
    return resolve_documents_games_folder();
}

std::vector<fs::path> model_folders(const StorageContext& context) {
    std::vector<fs::path> candidates;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') candidates.push_back(fs::path(home) / "Zembrook" / "Models");
    for (auto& folder : read_model_download_folders(context.support_folder)) candidates.push_back(std::move(folder));
    std::vector<fs::path> kept;
    for (const auto& candidate : candidates) {
        if (!is_folder(candidate)) continue;
        bool seen = false;
        for (const auto& k : kept) seen = seen || same_storage_path(k, candidate);
        if (!seen) kept.push_back(candidate);
    }
    return kept;
}

bool has_extension(const fs::path& path, std::string_view extension) { return path.extension() == extension; }

constexpr std::string_view kTurnRunningMove = "storage_move_turn_running: Wait for the turn to finish, then try again.";
constexpr std::string_view kTurnRunningFree = "storage_free_turn_running: Wait for the turn to finish, then try again.";
constexpr std::string_view kVideoRunning = "storage_move_video_running: Wait for the video to finish, then try again.";

}  // namespace

Result<std::vector<StorageUsageEntry>> measure_storage_usage(const StorageContext& context, bool sizes) {
    std::vector<StorageUsageEntry> entries;
    auto games = TRY(games_folder(context));
    entries.push_back(place("games", games, measured(sizes, games), true));

    for (auto kind : kStorageKinds) {
        auto state = TRY(context.locations().read_location(kind));
        auto default_folder = TRY(resolve_media_folder(kind));
        bool moving = state.kind == StorageLocationState::Kind::moving;
        fs::path folder =
            moving ? default_folder : TRY(context.locations().resolve_folder(kind, TRY(resolve_media_folder(kind))));
        StorageUsageEntry entry = place(std::string(storage_kind_key(kind)), folder,
                                        moving ? std::nullopt : measured(sizes, folder), true);
        entry.movable = true;
        entry.moved = !same_storage_path(folder, default_folder);
        entries.push_back(std::move(entry));
        if (kind == StorageKind::asset_library) {
            if (auto videos = resolve_videos_base_folder())
                entries.push_back(place("videos", *videos, measured(sizes, *videos), true));
        }
    }

    auto models = model_folders(context);
    if (!models.empty()) {
        std::optional<std::uint64_t> bytes;
        if (sizes) {
            bytes = 0;
            for (const auto& folder : models) *bytes = saturating_add(*bytes, measure_folder_bytes(folder));
        }
        entries.push_back(place("localModels", models.front(), bytes, true));
    }

    // The program's own folders inside support, counted once: appData and
    // localData skip them.
    std::vector<fs::path> counted;
    auto own_folder = [&](const char* id, const char* name, bool always) {
        fs::path folder = context.support_folder / name;
        if (!always && !is_folder(folder)) return;
        entries.push_back(place(id, folder, measured(sizes, folder), false));
        counted.push_back(folder);
    };
    own_folder("undoHistory", "turn-undo", true);
    own_folder("dotnet", "dotnet", false);
    own_folder("blender", "blender", false);
    own_folder("exportTemplates", "export-templates-v1", false);
    own_folder("editorData", "editor-host", true);
    for (auto kind : {StorageKind::video_studio_work, StorageKind::steam_page_work}) {
        auto state = context.locations().read_location(kind);
        if (state && state->kind == StorageLocationState::Kind::by_default) counted.push_back(TRY(resolve_media_folder(kind)));
    }
    FolderSkipRule skip_counted = [&](const fs::path& folder) {
        for (const auto& c : counted)
            if (same_storage_path(c, folder)) return true;
        return false;
    };
    entries.push_back(place("appData", context.support_folder, measured(sizes, context.support_folder, skip_counted), false));
    // The support folder is canonical; the local data folder is as the shell
    // names it, which may be a link to the same folder: counted once.
    auto canonical_or_as_given = [](const fs::path& folder) {
        std::error_code ec;
        auto canonical = fs::canonical(folder, ec);
        return ec ? folder : canonical;
    };
    if (context.local_data_folder &&
        !same_storage_path(canonical_or_as_given(*context.local_data_folder),
                           canonical_or_as_given(context.support_folder)) &&
        is_folder(*context.local_data_folder))
        entries.push_back(place("localData", *context.local_data_folder,
                                measured(sizes, *context.local_data_folder, skip_counted), false));

    if (context.executable) {
        const char* appimage = std::getenv("APPIMAGE");
        if (appimage != nullptr && is_regular_file(appimage)) {
            entries.push_back(place("app", appimage, measured(sizes, appimage), false));
        } else if (context.executable->has_parent_path()) {
            auto folder = context.executable->parent_path();
            entries.push_back(place("app", folder, measured(sizes, folder), false));
        }
    }
    return entries;
}

std::vector<CacheEntry> measure_cache_usage(const StorageContext& context) {
    using Sort = CacheEntry::Sort;
    const auto& support = context.support_folder;
    KeepRule keep_nothing = [](const fs::path&) { return false; };
    std::vector<CacheEntry> entries = {
        {Sort::turn_leftovers, support / "asset-turns-v1", {}, {}},
        {Sort::folder_contents, support / "template-downloads", [](const fs::path& p) { return has_extension(p, ".part"); }, {}},
        {Sort::folder_contents, support / "engine-probe", keep_nothing, {}},
        {Sort::folder_contents, support / "node-compile-cache", keep_nothing, {}},
        {Sort::folder_contents, support / "dotnet" / "nuget-packages", keep_nothing, {}},
        {Sort::folder_contents, support / "logs", [](const fs::path& p) { return p.filename() == "stderr.log"; }, {}},
    };
    // While the video studio works, its files are left alone.
    if (is_video_studio_busy()) return entries;
    auto open_outputs = video_studio_open_outputs();
    if (auto videos = resolve_videos_base_folder()) {
        entries.push_back({Sort::matching_files, *videos, {}, [open_outputs](const fs::path& file) {
                               return has_extension(file, ".partial") && !open_outputs.contains(file);
                           }});
    }
    auto default_folder = resolve_media_folder(StorageKind::video_studio_work);
    if (!default_folder) return entries;
    auto work = context.locations().resolve_folder(StorageKind::video_studio_work, *default_folder);
    if (!work) return entries;
    std::error_code ec;
    for (fs::directory_iterator it(*work, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto capture = it->path() / "capture";
        if (is_folder(capture)) entries.push_back({Sort::folder_contents, capture, keep_nothing, {}});
    }
    return entries;
}

std::uint64_t count_freeable_bytes(const StorageContext&, const std::vector<CacheEntry>& entries) {
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        switch (entry.sort) {
        case CacheEntry::Sort::turn_leftovers:
            total = saturating_add(total, measure_folder_bytes(entry.place));
            break;
        case CacheEntry::Sort::folder_contents: {
            std::error_code ec;
            for (fs::directory_iterator it(entry.place, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                if (entry.keep && entry.keep(it->path())) continue;
                total = saturating_add(total, measure_folder_bytes(it->path()));
            }
            break;
        }
        case CacheEntry::Sort::matching_files:
            for (const auto& [file, size] : list_clearable_files(entry.place, entry.select)) total = saturating_add(total, size);
            break;
        }
    }
    return total;
}

Result<StorageOverview> storage_overview_body(const StorageContext& context, std::optional<bool> sizes) {
    bool with_sizes = sizes.value_or(true);
    StorageOverview overview;
    overview.locations = TRY(measure_storage_usage(context, with_sizes));
    if (with_sizes) overview.freeable_bytes = count_freeable_bytes(context, measure_cache_usage(context));
    overview.moving = context.locations().read_move_progress();
    return overview;
}

Status storage_open_location_body(const StorageContext& context, std::string_view id) {
    auto entries = TRY(measure_storage_usage(context, false));
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
    if (entry == entries.end()) return fail("storage_location_unknown: " + std::string(id));
    fs::path path(entry->path);
    if (entry->yours && !can_examine(path)) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return fail("storage_folder_unmade: " + entry->path + ": " + os_error_text(ec.value()));
    }
    if (!can_examine(path)) return fail("reveal_path_missing: " + entry->path);
    return context.reveal(path);
}

Result<StorageMoveAnswer> storage_move_location_body(const StorageContext& context, std::string_view id,
                                                     std::string_view folder) {
    auto kind = storage_kind_from_key(id);
    if (!kind) return fail("storage_location_unmovable: " + std::string(id));
    std::string picked(trim_whitespace(folder));
    if (!picked.starts_with("/") || !is_folder(picked))
        return fail("storage_move_target_missing: " + picked + " is not a folder.");
    if (context.turn_running) return fail(std::string(kTurnRunningMove));
    if (*kind == StorageKind::video_studio_work && is_video_studio_busy()) return fail(std::string(kVideoRunning));
    auto default_folder = TRY(resolve_media_folder(*kind));
    auto& locations = context.locations();
    auto current = TRY(locations.resolve_folder(*kind, default_folder));
    default_folder = TRY(resolve_media_folder(*kind));
    auto target = storage_target_folder_for(picked, *kind);
    TRY_STATUS(locations.begin_move(*kind));
    auto moved = locations.move_location(*kind, current, target, default_folder);
    locations.end_move();
    if (!moved) return fail(std::move(moved.error()));
    StorageMoveAnswer answer{path_to_display_string(target), std::nullopt};
    if (*moved) answer.leftover = path_to_display_string(**moved);
    return answer;
}

Result<StorageFreeAnswer> storage_free_up_space_body(const StorageContext& context) {
    if (context.turn_running) return fail(std::string(kTurnRunningFree));
    StorageFreeAnswer answer;
    for (const auto& entry : measure_cache_usage(context)) {
        switch (entry.sort) {
        case CacheEntry::Sort::turn_leftovers: {
            auto before = measure_folder_bytes(entry.place);
            if (auto recovered = recover_local_asset_turns(context.support_folder); !recovered) {
                std::fprintf(stderr, "storage_turn_staging_kept:%s\n", recovered.error().c_str());
                answer.held = true;
            }
            auto after = measure_folder_bytes(entry.place);
            if (before > after) answer.freed_bytes = saturating_add(answer.freed_bytes, before - after);
            break;
        }
        case CacheEntry::Sort::folder_contents: {
            auto cleared = clear_cache_folder_contents(entry.place, entry.keep);
            answer.freed_bytes = saturating_add(answer.freed_bytes, cleared.freed_bytes);
            answer.held = answer.held || cleared.held;
            break;
        }
        case CacheEntry::Sort::matching_files:
            for (const auto& [file, size] : list_clearable_files(entry.place, entry.select)) {
                if (::unlink(file.c_str()) == 0) answer.freed_bytes = saturating_add(answer.freed_bytes, size);
                else answer.held = true;
            }
            break;
        }
    }
    return answer;
}

}  // namespace zembrook
