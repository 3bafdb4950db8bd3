#include "engines/templates_fetch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "codec/record.hpp"
#include "engines/official_templates_lock.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::engines {
namespace fs = std::filesystem;
namespace {

// One lock per cached file (its folder and name): two fetches of the same
// member never write the same file at once, other members are not held up.
std::mutex& member_lock(const fs::path& cached) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard hold(guard);
    auto& lock = locks[cached.string()];
    if (!lock) lock = std::make_unique<std::mutex>();
    return *lock;
}

// Whether the file at `path` (a regular file, not reached through a link)
// has the size and the lower-case SHA-256 given. Absent or another kind of
// file: false. Errors: the system's text.
Result<bool> file_matches(const fs::path& path, std::uint64_t bytes, std::string_view sha256) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return false;
        return fail(last_os_error());
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes) return false;
    Sha256 hash;
    std::uint64_t total = 0;
    std::string buffer(65536, '\0');
    while (true) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(last_os_error());
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > bytes) return false;
        hash.update(buffer.data(), static_cast<std::size_t>(n));
    }
    return total == bytes && hex_lower(hash.finish()) == sha256;
}

// Removes folders of the cache root named by a digest the lock no longer
// names; anything else stays.
void prune_cache(const fs::path& root, const ExportTemplateFetchLock& lock) {
    const ExportTemplateFetchMember* members[] = {&lock.members.macos, &lock.members.windows_x86_64,
                                                  &lock.members.windows_x86_64_dotnet,
                                                  &lock.members.windows_x86_64_debug};
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const std::string name = it->path().filename().string();
        if (!is_lower_hex(name, 64)) continue;
        if (std::any_of(std::begin(members), std::end(members), [&](auto* m) { return m->sha256 == name; })) continue;
        std::error_code type_ec;
        if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
        std::error_code removed;
        fs::remove_all(it->path(), removed);
        if (removed)
            std::fprintf(stderr, "export_template_cache_prune_failed:%s:%s\n", name.c_str(),
                         os_error_text(removed.value()).c_str());
    }
}

// Publishes the verified bytes at `cached`: its folder made, a stale file
// removed, the bytes written to a new file beside it and renamed over it.
Status store_cached(const fs::path& cached, std::string_view bytes, const std::string& id) {
    if (auto made = create_own_folder(cached.parent_path()); !made)
        return fail("export_template_fetch_cache_create_failed:" + id + ":" +
                    std::string(own_file_error_reason(made.error())));
    struct stat st{};
    if (::lstat(cached.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(cached.c_str()) != 0)
        return fail("export_template_fetch_stale_cache_remove_failed:" + id + ":" + last_os_error());
    if (auto written = write_own_file(cached, bytes); !written)
        return fail("export_template_fetch_cache_write_failed:" + id + ":" +
                    std::string(own_file_error_reason(written.error())));
    return {};
}

Result<std::string> read_whole(const fs::path& path, std::uint64_t bytes) {
    auto read = read_own_file(path, static_cast<std::size_t>(bytes));
    if (!read) return fail(std::string(own_file_error_reason(read.error())));
    if (!*read) return fail(os_error_text(ENOENT));
    return std::move(**read);
}

// One zstd stream into at most `limit` bytes (so output over the expected
// size shows as one byte more).
Result<std::string> decompress_capped(std::string_view compressed, std::uint64_t limit) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!ctx) return fail("ZSTD_createDCtx failed");
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, kTemplateBodyReserveCap * 4)));
    ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    std::size_t last = 1;
    while (in.pos < in.size || last != 0) {
        ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
        last = ZSTD_decompressStream(ctx.get(), &o, &in);
        if (ZSTD_isError(last)) return fail(ZSTD_getErrorName(last));
        const std::uint64_t room = limit - out.size();
        out.append(chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(room, o.pos)));
        if (out.size() >= limit) break;
        if (o.pos == 0 && in.pos == in.size) {
            if (last != 0) return fail("truncated zstd stream");
            break;
        }
    }
    return out;
}

Status refuse_official_pack(std::string_view distribution_url, std::string_view fetch_url) {
    std::string lower(fetch_url);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (fetch_url == distribution_url || lower.find("export_templates.tpz") != std::string::npos)
        return fail("export_template_fetch_refuses_official_pack_url");
    return {};
}

}  // namespace

Result<fs::path> fetch_export_template_member(const ExportTemplateFetchLock& given, int position,
                                              const fs::path& cache_root, const std::optional<fs::path>& seed_folder,
                                              const TemplateDownloader& download, const TemplateObserver& observer) {
    // The lock is checked again whatever the caller did with it.
    const ExportTemplateFetchLock lock = TRY(read_export_template_fetch_lock(codec::write(given)));
    const ExportTemplateFetchMember* members[] = {&lock.members.macos, &lock.members.windows_x86_64,
                                                  &lock.members.windows_x86_64_dotnet,
                                                  &lock.members.windows_x86_64_debug};
    if (position < 0 || position > 3) return fail("export_template_fetch_member_invalid:" + std::to_string(position));
    const ExportTemplateFetchMember& m = *members[position];
    auto emit = [&](const TemplateFetchEvent& event) {
        if (observer) observer(event);
    };

    prune_cache(cache_root, lock);
    TRY_STATUS(refuse_official_pack(lock.provenance.distribution_url, m.fetch_url));

    const fs::path cached = cache_root / m.sha256 / m.file;
    std::lock_guard hold(member_lock(cached));
    auto hit = file_matches(cached, m.bytes, m.sha256);
    if (!hit) return fail("export_template_fetch_cache_read_failed:" + m.id + ":" + hit.error());
    if (*hit) {
        emit(TemplateReady{});
        return cached;
    }
    if (seed_folder) {
        const fs::path seed = *seed_folder / m.file;
        auto matches = file_matches(seed, m.bytes, m.sha256);
        if (!matches) return fail("export_template_fetch_cache_read_failed:" + m.id + ":" + matches.error());
        if (*matches) {
            auto bytes = read_whole(seed, m.bytes);
            if (!bytes) return fail("export_template_fetch_seed_read_failed:" + m.id + ":" + bytes.error());
            // Read twice: the copy stored is checked again, not trusted.
            if (bytes->size() == m.bytes && sha256_hex(*bytes) == m.sha256) {
                TRY_STATUS(store_cached(cached, *bytes, m.id));
                emit(TemplateReady{});
                return cached;
            }
        }
    }

    emit(TemplateDownloadStarted{});
    const std::uint64_t total = m.zstd.bytes;
    const std::uint64_t step = std::max<std::uint64_t>(kTemplateReadChunk, total / 200);
    std::uint64_t reported = 0;
    auto progress = [&](std::uint64_t received) {
        if (received == total || received - reported >= step) {
            emit(TemplateProgress{received, total});
            reported = received;
        }
        return true;
    };
    const std::string compressed = TRY(download(m.zstd.fetch_url, total, progress));
    if (compressed.size() != total)
        return fail("export_template_fetch_zstd_size_mismatch:" + m.id + ":expected=" + std::to_string(total) +
                    ":actual=" + std::to_string(compressed.size()));
    if (sha256_hex(compressed) != m.zstd.sha256) return fail("export_template_fetch_zstd_digest_mismatch:" + m.id);
    auto plain = decompress_capped(compressed, m.bytes + 1);
    if (!plain) return fail("export_template_fetch_zstd_decode_failed:" + m.id + ":" + plain.error());
    if (plain->size() != m.bytes)
        return fail("export_template_fetch_size_mismatch:" + m.id + ":expected=" + std::to_string(m.bytes) +
                    ":actual=" + std::to_string(plain->size()));
    if (sha256_hex(*plain) != m.sha256) return fail("export_template_fetch_digest_mismatch:" + m.id);
    TRY_STATUS(store_cached(cached, *plain, m.id));
    return cached;
}

Result<net::HttpClientHandle> open_export_template_http_client() {
    auto client = net::get_shared_http_client();
    if (!client) return fail("export_template_fetch_client_failed:" + client.error());
    return net::HttpClientHandle{*client, kTemplateRequestLimit};
}

Result<std::string> download_template_bytes(const net::HttpClientHandle& client, std::string_view url,
                                            std::uint64_t limit, const std::function<bool(std::uint64_t)>& progress) {
    auto request = net::build_traced_request_str(client, "GET", std::string(url));
    request.headers.emplace_back("accept-encoding", "identity");
    std::string body;
    body.reserve(static_cast<std::size_t>(std::min(limit, kTemplateBodyReserveCap)));
    net::HttpResponseSink sink;
    sink.head = [&](long status, std::optional<std::uint64_t> length) -> Status {
        if (status < 200 || status > 299) return fail("export_template_fetch_http_status:" + std::to_string(status));
        if (length && *length > limit) return fail("export_template_fetch_download_limit");
        return {};
    };
    sink.body = [&](std::string_view piece) -> Status {
        if (piece.size() > limit - body.size()) return fail("export_template_fetch_download_limit");
        body.append(piece);
        if (progress && !progress(body.size())) return fail("export_template_fetch_cancelled");
        return {};
    };
    auto sent = net::send_http_request(client, request, sink);
    if (!sent) {
        const std::string& error = sent.error();
        if (error.starts_with("http_transport_failed:"))
            return fail("export_template_fetch_transport_failed:" + error.substr(22));
        return fail(error);
    }
    return body;
}

Result<std::string> hash_file_sha256_hex(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return fail("export_template_hash_failed:" + last_os_error());
    Sha256 hash;
    std::string buffer(65536, '\0');
    while (true) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("export_template_hash_failed:" + last_os_error());
        if (n == 0) break;
        hash.update(buffer.data(), static_cast<std::size_t>(n));
    }
    return hex_lower(hash.finish());
}

Result<std::optional<OfficialTemplateFile>> fetch_official_export_template(
    std::string_view version, std::string_view file, const fs::path& templates_folder,
    const TemplateDownloader& download, const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    auto lock = TRY(read_official_templates_lock(built_in_official_templates_lock()));
    auto found = TRY(find_official_template(lock, version, file));
    if (!found) return std::optional<OfficialTemplateFile>{};
    const auto& release = lock.templates.at(found->version);
    const OfficialMember& m = found->member;  // its digest already in lower case
    const fs::path cached = templates_folder / "official" / found->version / m.sha256 / m.file;
    OfficialTemplateFile answer{cached, m.sha256, release.distribution_url, release.distribution_sha512};

    std::lock_guard hold(member_lock(cached));
    struct stat st{};
    if (::stat(cached.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (TRY(hash_file_sha256_hex(cached)) == m.sha256) return std::optional(answer);
    }
    if (progress) progress(0, m.bytes);
    const std::uint64_t step = std::max<std::uint64_t>(kTemplateReadChunk, m.bytes / 200);
    std::uint64_t reported = 0;
    auto bytes = TRY(download(m.fetch_url, m.bytes, [&](std::uint64_t received) {
        if (progress && (received == m.bytes || received - reported >= step)) {
            progress(received, m.bytes);
            reported = received;
        }
        return true;
    }));
    if (bytes.size() != m.bytes || sha256_hex(bytes) != m.sha256)
        return fail("official_export_template_digest_mismatch");
    if (auto made = create_own_folder(cached.parent_path()); !made)
        return fail("export_template_fetch_cache_write_failed:" + std::string(own_file_error_reason(made.error())));
    if (auto written = write_own_file(cached, bytes); !written)
        return fail("export_template_fetch_cache_write_failed:" + std::string(own_file_error_reason(written.error())));
    return std::optional(answer);
}

}  // namespace zembrook::engines
