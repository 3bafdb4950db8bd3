#pragma once
// The launch cache: per pinned file, the SHA-256 taken at an earlier start
// together with the file's identity at that moment, so that a later start of
// the same installation proves an unchanged file by its state alone. It is
// "runtime-launch-cache-v1.json" in the data folder, written only after a
// proof passed, and used only when it names this very executable (its
// install identity) and is a regular file with one link that this program
// wrote (read and written the own-files way).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "runtime/cached_identity.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {

inline constexpr std::string_view kLaunchCacheFileName = "runtime-launch-cache-v1.json";
inline constexpr std::string_view kLaunchCacheSchema = "zembrook.runtimeLaunchCache.v1";
// Far above what a cache of every pinned file takes (about 300 bytes a file).
inline constexpr std::size_t kLaunchCacheMaxBytes = 8 * 1024 * 1024;

// The program's install identity on Linux: "unix-exe:" and the nine numbers
// of its executable's state (device, inode, size, mode, links, modification
// and change times in seconds and nanoseconds), the link /proc/self/exe
// followed. Any replacement or touch of the executable changes it. Errors:
// "runtime_launch_cache_exe_unavailable:<error>",
// "runtime_launch_cache_exe_metadata_failed:<error>".
Result<std::string> read_app_executable_identity();
// The same rule for a given executable path (tests, the benchmark).
Result<std::string> executable_identity_of(const std::filesystem::path& executable);

class LaunchCache {
public:
    LaunchCache(std::filesystem::path file, std::string install_identity);

    const std::filesystem::path& file() const { return file_; }
    const std::string& install_identity() const { return install_identity_; }
    std::size_t size() const;

    // The remembered digest when the entry's identity is exactly `identity`
    // and its digest is 64 lower-case hexadecimal digits.
    std::optional<std::string> lookup(std::string_view key, const FileIdentity& identity) const;
    // Remembers a digest; an empty key or a malformed digest changes nothing.
    void insert(std::string_view key, const FileIdentity& identity, std::string_view sha256);
    // Whether an insert changed the entries since the cache was loaded or
    // saved: a start that proved everything from the cache writes nothing.
    bool changed() const;
    // Writes the whole file (0600, through a synced temporary, folder 0700).
    // Errors: "runtime_launch_cache_create_failed:<error>",
    // "runtime_launch_cache_write_failed:<error>".
    Status save() const;

    struct Entry {
        CachedIdentity identity;
        std::string sha256;
    };
private:
    friend std::shared_ptr<LaunchCache> load_launch_cache(const std::filesystem::path&, std::string_view);

    std::filesystem::path file_;
    std::string install_identity_;
    mutable std::mutex mutex_;  // guards entries_: the trust checks of one task share the cache
    std::map<std::string, Entry, std::less<>> entries_;
    mutable bool changed_ = false;
};

// Always gives a cache for "<folder>/runtime-launch-cache-v1.json": empty
// when the file is absent, unreadable, a link, hard-linked, larger than its
// cap, not the cache's JSON, of another schema or of another installation.
std::shared_ptr<LaunchCache> load_launch_cache(const std::filesystem::path& folder,
                                               std::string_view install_identity);

}  // namespace zembrook
