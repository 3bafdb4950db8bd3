#include "runtime/launch_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "codec/record.hpp"
#include "runtime/cached_identity.hpp"
#include "runtime/installed_resources.hpp"

namespace zembrook {
namespace {

// The file's records, read strictly: a key the program never writes means the
// file is not the program's own, and the whole cache is dropped. An entry of
// another identity kind (a cache written on the other system) reads, and
// never vouches for a file here.
struct CachedFile {
    CachedIdentity identity;
    std::string sha256;
};
ZEMBROOK_STRICT_RECORD(CachedFile,
    required<&R::identity>("identity"),
    required<&R::sha256>("sha256"));

struct LaunchCacheFile {
    std::string schema_version;
    std::string install_identity;
    std::map<std::string, CachedFile> files;
};
ZEMBROOK_STRICT_RECORD(LaunchCacheFile,
    required<&R::schema_version>("schemaVersion"),
    required<&R::install_identity>("installIdentity"),
    required<&R::files>("files"));

std::string install_identity_text(const struct stat& st) {
    return "unix-exe:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mode) + ":" + std::to_string(st.st_nlink) + ":" +
           std::to_string(st.st_mtim.tv_sec) + ":" + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + ":" + std::to_string(st.st_ctim.tv_nsec);
}

bool is_sha256_text(std::string_view text) { return static_cast<bool>(check_pinned_sha256(text, "launch_cache")); }

}  // namespace

Result<std::string> executable_identity_of(const std::filesystem::path& executable) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(executable, ec);
    if (ec) canonical = executable;
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0)
        return fail("runtime_launch_cache_exe_metadata_failed:" + last_os_error());
    return install_identity_text(st);
}

Result<std::string> read_app_executable_identity() {
    // The link followed by the kernel: the running executable's own state,
    // in one call.
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) return fail("runtime_launch_cache_exe_unavailable:" + last_os_error());
    return install_identity_text(st);
}

LaunchCache::LaunchCache(std::filesystem::path file, std::string install_identity)
    : file_(std::move(file)), install_identity_(std::move(install_identity)) {}

std::size_t LaunchCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<std::string> LaunchCache::lookup(std::string_view key, const FileIdentity& identity) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end() || !(found->second.identity == cached_identity_of(identity)) ||
        !is_sha256_text(found->second.sha256))
        return std::nullopt;
    return found->second.sha256;
}

void LaunchCache::insert(std::string_view key, const FileIdentity& identity, std::string_view sha256) {
    if (key.empty() || !is_sha256_text(sha256)) return;
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    auto cached = cached_identity_of(identity);
    if (found != entries_.end() && found->second.identity == cached && found->second.sha256 == sha256) return;
    entries_.insert_or_assign(std::string(key), Entry{std::move(cached), std::string(sha256)});
    changed_ = true;
}

bool LaunchCache::changed() const {
    std::lock_guard lock(mutex_);
    return changed_;
}

Status LaunchCache::save() const {
    LaunchCacheFile record{std::string(kLaunchCacheSchema), install_identity_, {}};
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, entry] : entries_) record.files.emplace(key, CachedFile{entry.identity, entry.sha256});
        changed_ = false;
    }
    if (file_.has_parent_path())
        if (auto made = create_own_folder(file_.parent_path()); !made)
            return fail("runtime_launch_cache_create_failed:" + made.error());
    if (auto written = write_own_file(file_, codec::write(record)); !written)
        return fail("runtime_launch_cache_write_failed:" + written.error());
    return {};
}

namespace {

// The last cache file read in this process, by its state when it was read:
// a later load of the same file whose state is still exactly that one (the
// change time moves with any write, rename or link) takes its entries
// without reading and parsing the file again.
struct ParsedCacheFile {
    std::filesystem::path file;
    std::string install_identity;
    FileIdentity state;
    std::map<std::string, LaunchCache::Entry, std::less<>> entries;
};

std::mutex g_parsed_mutex;
std::optional<ParsedCacheFile> g_parsed;

std::optional<FileIdentity> single_link_state(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
        return std::nullopt;
    return identity_of(st);
}

}  // namespace

std::shared_ptr<LaunchCache> load_launch_cache(const std::filesystem::path& folder, std::string_view install_identity) {
    auto cache = std::make_shared<LaunchCache>(folder / kLaunchCacheFileName, std::string(install_identity));
    auto before = single_link_state(cache->file());
    if (before) {
        std::lock_guard lock(g_parsed_mutex);
        if (g_parsed && g_parsed->file == cache->file() && g_parsed->install_identity == install_identity &&
            g_parsed->state == *before) {
            cache->entries_ = g_parsed->entries;
            return cache;
        }
    }
    auto text = read_own_file(cache->file(), kLaunchCacheMaxBytes, OwnFileLinks::single);
    if (!text || !*text) return cache;
    auto record = codec::read<LaunchCacheFile>(**text);
    if (!record || record->schema_version != kLaunchCacheSchema || record->install_identity != install_identity)
        return cache;
    for (auto& [key, file] : record->files)
        cache->entries_.insert_or_assign(key, LaunchCache::Entry{std::move(file.identity), std::move(file.sha256)});
    if (auto after = single_link_state(cache->file()); before && after && *before == *after) {
        std::lock_guard lock(g_parsed_mutex);
        g_parsed = ParsedCacheFile{cache->file(), std::string(install_identity), *after, cache->entries_};
    }
    return cache;
}

}  // namespace zembrook
