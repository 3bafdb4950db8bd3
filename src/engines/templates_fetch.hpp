#pragma once
// Export template files into the local template cache, verified: a file is
// served from the cache when its size and SHA-256 match its lock, copied
// from a seed folder that holds a matching copy, or downloaded (the zstd form
// for the makers' templates, the plain file for official ones), checked
// before and after decompression, and published by a rename, so a cached
// file is absent or whole. One lock per member serialises fetches of the
// same file in this process; different members fetch side by side. Digests
// are compared in lower case, the case they are computed in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "engines/export_template_fetch_lock.hpp"
#include "net/http_client.hpp"

namespace zembrook::engines {

// Fetches a URL into memory, at most `limit` bytes, calling `progress` with
// the running count (false from it cancels).
using TemplateDownloader = std::function<Result<std::string>(
    std::string_view url, std::uint64_t limit, const std::function<bool(std::uint64_t)>& progress)>;

struct TemplateDownloadStarted {};
struct TemplateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
};
struct TemplateReady {};
using TemplateFetchEvent = std::variant<TemplateDownloadStarted, TemplateProgress, TemplateReady>;
using TemplateObserver = std::function<void(const TemplateFetchEvent&)>;

// Member positions: 0 macOS, 1 Windows, 2 Windows .NET, 3 Windows debug.
// Answers cache root / sha256 / file. Errors: the lock's checks, the
// official-pack refusal, "export_template_fetch_cache_read_failed:<id>:<error>",
// "export_template_fetch_seed_read_failed:<id>:<error>", the downloader's,
// "export_template_fetch_zstd_size_mismatch:<id>:expected=N:actual=M",
// "export_template_fetch_zstd_digest_mismatch:<id>",
// "export_template_fetch_zstd_decode_failed:<id>:<error>",
// "export_template_fetch_size_mismatch:<id>:expected=N:actual=M",
// "export_template_fetch_digest_mismatch:<id>", and the store's
// "export_template_fetch_cache_create_failed:", "..._stale_cache_remove_failed:",
// "..._cache_write_failed:", "..._cache_publish_failed:" with "<id>:<error>".
Result<std::filesystem::path> fetch_export_template_member(const ExportTemplateFetchLock& lock, int position,
                                                           const std::filesystem::path& cache_root,
                                                           const std::optional<std::filesystem::path>& seed_folder,
                                                           const TemplateDownloader& download,
                                                           const TemplateObserver& observer);

// The app-wide client with a 600 s request limit, or
// "export_template_fetch_client_failed:<why>".
Result<net::HttpClientHandle> open_export_template_http_client();

// GET with "accept-encoding: identity". Errors:
// "export_template_fetch_transport_failed:<error>",
// "export_template_fetch_http_status:<status>",
// "export_template_fetch_download_limit" (stated or sent length over the
// limit), "export_template_fetch_cancelled".
Result<std::string> download_template_bytes(const net::HttpClientHandle& client, std::string_view url,
                                            std::uint64_t limit, const std::function<bool(std::uint64_t)>& progress);

// Lower-case SHA-256 of a file, or "export_template_hash_failed:<error>".
Result<std::string> hash_file_sha256_hex(const std::filesystem::path& path);

// An official template of a given engine version, from the built-in lock:
// none when the lock does not list it; else the cached file
// (<templates>/official/<version>/<sha256>/<file>), fetched when missing or
// changed, and its provenance.
struct OfficialTemplateFile {
    std::filesystem::path path;
    std::string sha256;
    std::string distribution_url;
    std::string distribution_sha512;
};
Result<std::optional<OfficialTemplateFile>> fetch_official_export_template(
    std::string_view version, std::string_view file, const std::filesystem::path& templates_folder,
    const TemplateDownloader& download, const std::function<void(std::uint64_t, std::uint64_t)>& progress);

// Limits of a fetch.
inline constexpr std::uint64_t kTemplateBodyReserveCap = 64ull * 1024 * 1024;
inline constexpr std::size_t kTemplateReadChunk = 256 * 1024;
inline constexpr std::chrono::seconds kTemplateRequestLimit{600};

}  // namespace zembrook::engines
