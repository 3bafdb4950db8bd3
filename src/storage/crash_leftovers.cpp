#include "storage/crash_leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/paths.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/rooted_path.hpp"
#include "path_policy/tree_removal.hpp"
#include "state/storage_locations.hpp"
#include "storage/media_folders.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

// The own-files writer puts its temporaries beside the program's records,
// a few levels down at most; a deeper or larger tree is not searched.
constexpr std::size_t kLeftoverSweepDepth = 8;
constexpr std::size_t kLeftoverSweepEntries = 200'000;

// The next name other than "." and ".."; null at the end.
const char* next_leftover_name(const DirStream& listing) {
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry->d_name;
    }
    return nullptr;
}

// A writer that still runs may be about to rename its temporary into place.
bool leftover_writer_runs(pid_t pid) {
    if (pid == ::getpid()) return true;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

struct TemporarySweep {
    CrashLeftoverSweep& result;
    std::size_t entries = 0;
    bool over_limit = false;

    void folder(UniqueFd fd, const fs::path& path, std::size_t level) {
        DirStream listing = open_dir_stream(std::move(fd));
        if (!listing) {
            result.errors.push_back("unlisted:" + path_to_display_string(path) + ": " + last_os_error());
            return;
        }
        while (const char* name = next_leftover_name(listing)) {
            if (++entries > kLeftoverSweepEntries) {
                over_limit = true;
                return;
            }
            struct stat st {};
            if (::fstatat(listing.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (level >= kLeftoverSweepDepth) continue;
                UniqueFd child(::openat(listing.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!child) continue;  // gone, or swapped for a link since
                folder(std::move(child), path / name, level + 1);
                if (over_limit) return;
                continue;
            }
            auto writer = own_file_temporary_writer(name);
            // A link or anything else of that shape is not a temporary of ours.
            if (!writer || !S_ISREG(st.st_mode)) continue;
            if (leftover_writer_runs(*writer)) {
                ++result.kept;
                continue;
            }
            // unlinkat never follows: were the name swapped for a link since,
            // the link itself would go, never what it leads to.
            if (::unlinkat(listing.fd(), name, 0) == 0 || errno == ENOENT) ++result.removed;
            else result.errors.push_back("unremoved:" + path_to_display_string(path / name) + ": " + last_os_error());
        }
    }
};

void sweep_move_copies_in(const fs::path& folder, CrashLeftoverSweep& result) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    auto root = open_project_root(folder.native());
    if (!root) {
        result.errors.push_back("unbound:" + path_to_display_string(folder) + ": " + root.error());
        return;
    }
    std::vector<std::string> copies;
    {
        DirStream listing = open_dir_stream(UniqueFd(::openat(root->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        if (!listing) {
            result.errors.push_back("unlisted:" + path_to_display_string(folder) + ": " + last_os_error());
            return;
        }
        std::size_t entries = 0;
        while (const char* name = next_leftover_name(listing)) {
            if (++entries > kLeftoverSweepEntries) break;
            if (!is_storage_move_copy_name(name)) continue;
            struct stat entry {};
            // A link of that shape stays, and so does what it leads to.
            if (::fstatat(listing.fd(), name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(entry.st_mode)) continue;
            copies.emplace_back(name);
        }
    }
    for (const auto& name : copies) {
        const std::string shown = path_to_display_string(folder / name);
        auto copy = read_rooted_child_identity(*root, name);
        if (!copy) {
            result.errors.push_back("unbound:" + shown + ": " + copy.error());
            continue;
        }
        Status removed = remove_rooted_tree_cancellable(*copy, {});
        if (removed) removed = remove_rooted_directory_checked(*root, name, copy->identity);
        if (removed) ++result.removed;
        else result.errors.push_back("unremoved:" + shown + ": " + removed.error());
    }
}

void add_sweep_folder_once(std::vector<fs::path>& folders, const fs::path& folder) {
    if (folder.empty() || !folder.is_absolute()) return;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

void append_leftover_sweep(CrashLeftoverSweep& into, CrashLeftoverSweep&& from) {
    into.removed += from.removed;
    into.kept += from.kept;
    for (auto& error : from.errors) into.errors.push_back(std::move(error));
}

}  // namespace

CrashLeftoverSweep sweep_own_file_temporaries(const fs::path& folder) {
    CrashLeftoverSweep result;
    TemporarySweep sweep{result};
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT) result.errors.push_back("unlisted:" + path_to_display_string(folder) + ": " + last_os_error());
        return result;
    }
    sweep.folder(std::move(fd), folder, 1);
    if (sweep.over_limit)
        result.errors.push_back("unfinished:" + path_to_display_string(folder) + ": more than " +
                                std::to_string(kLeftoverSweepEntries) + " entries");
    return result;
}

CrashLeftoverSweep sweep_storage_move_copies(const std::vector<fs::path>& folders) {
    CrashLeftoverSweep result;
    for (const auto& folder : folders) sweep_move_copies_in(folder, result);
    return result;
}

CrashLeftoverSweep sweep_crash_leftovers(const fs::path& data_folder) {
    CrashLeftoverSweep result = sweep_own_file_temporaries(data_folder);
    if (storage_registry().hold_moves_for_sweep()) {
        std::vector<fs::path> folders;
        auto pending = read_storage_move_pending(data_folder);
        if (!pending) result.errors.push_back(pending.error());
        else if (*pending) add_sweep_folder_once(folders, **pending);
        auto chosen = read_storage_locations_file(data_folder);
        if (!chosen) result.errors.push_back(chosen.error());
        for (StorageKind kind : kStorageKinds) {
            if (auto fallback = resolve_media_folder(kind)) add_sweep_folder_once(folders, fallback->parent_path());
            if (!chosen) continue;
            if (auto found = chosen->find(std::string(storage_kind_key(kind))); found != chosen->end())
                add_sweep_folder_once(folders, fs::path(found->second).parent_path());
        }
        CrashLeftoverSweep copies = sweep_storage_move_copies(folders);
        // A copy that stays keeps the record, so the next start tries again.
        if (copies.errors.empty() && pending && *pending)
            if (auto removed = remove_storage_move_pending(data_folder); !removed)
                result.errors.push_back(removed.error());
        append_leftover_sweep(result, std::move(copies));
        storage_registry().release_moves_for_sweep();
    }
    for (const auto& error : result.errors) std::fprintf(stderr, "crash_leftover_sweep:%s\n", error.c_str());
    return result;
}

}  // namespace zembrook
