#include "state/disk_use.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace zembrook {
namespace {

namespace fs = std::filesystem;

std::uint64_t counted_size(const struct stat& info) {
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (size >= kLinkedFileFloorBytes && info.st_nlink > 1) return 0;
    return size;
}

// Calls `visit` with every entry below `root` and its metadata (links not
// followed), walking into folders that `enter` accepts.
template <class Enter, class Visit>
void walk(const fs::path& root, Enter&& enter, Visit&& visit) {
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        fs::path folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            struct stat info;
            if (lstat(it->path().c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                if (enter(it->path())) stack.push_back(it->path());
                continue;
            }
            visit(it->path(), info);
        }
    }
}

}  // namespace

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::uint64_t measure_folder_bytes(const fs::path& path, const FolderSkipRule& skip) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
    std::uint64_t total = 0;
    walk(
        path, [&](const fs::path& folder) { return !skip || !skip(folder); },
        [&](const fs::path&, const struct stat& entry) {
            if (!S_ISLNK(entry.st_mode)) total = saturating_add(total, counted_size(entry));
        });
    return total;
}

ClearedBytes clear_cache_folder_contents(const fs::path& folder, const KeepRule& keep) {
    ClearedBytes result;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        if (keep && keep(entry)) continue;
        struct stat info;
        if (lstat(entry.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            auto inner = clear_cache_folder_contents(entry, keep);
            result.freed_bytes = saturating_add(result.freed_bytes, inner.freed_bytes);
            if (inner.held || ::rmdir(entry.c_str()) != 0) result.held = true;
            continue;
        }
        if (::unlink(entry.c_str()) == 0) result.freed_bytes = saturating_add(result.freed_bytes, counted_size(info));
        else result.held = true;
    }
    return result;
}

std::vector<std::pair<fs::path, std::uint64_t>> list_clearable_files(const fs::path& folder,
                                                                     const FileSelectRule& select) {
    std::vector<std::pair<fs::path, std::uint64_t>> files;
    walk(
        folder, [](const fs::path&) { return true; },
        [&](const fs::path& file, const struct stat& info) {
            if (S_ISREG(info.st_mode) && select(file)) files.emplace_back(file, static_cast<std::uint64_t>(info.st_size));
        });
    return files;
}

}  // namespace zembrook
