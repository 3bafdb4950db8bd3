#include "projects/archive_download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "net/http_client.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::projects {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkBytes = 1u << 20;             // one body piece at most, and the write buffer
constexpr std::uint64_t kProgressSpacing = 4ull << 20;     // bytes between two progress events
constexpr std::chrono::seconds kConnectLimit{20};
constexpr std::chrono::seconds kRequestLimit{3600};
constexpr int kMostAddresses = 10;  // the first address and nine redirects

// The cancel registry. The mutex guards the set and is held only for one
// insert, take or look-up.
std::mutex& cancel_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::string, std::less<>>& cancel_set() {
    static std::set<std::string, std::less<>> set;
    return set;
}

std::string download_failed(std::string_view reason) { return fmt::format("template_download_failed: {}", reason); }

// The destination and what has been written to it: bytes go through one
// 1 MiB buffer; the digest runs over them as they are taken.
class PartialFile {
public:
    PartialFile(UniqueFd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) { buffer_.reserve(kChunkBytes); }

    Status write(std::string_view bytes) {
        digest_.update(bytes);
        while (!bytes.empty()) {
            const std::size_t room = kChunkBytes - buffer_.size();
            if (bytes.size() >= room && buffer_.empty()) {
                // A whole buffer's worth goes straight to the file.
                TRY_STATUS(write_all(bytes.substr(0, room)));
                bytes.remove_prefix(room);
                continue;
            }
            const std::size_t taken = std::min(room, bytes.size());
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
            bytes.remove_prefix(taken);
            if (buffer_.size() == kChunkBytes) TRY_STATUS(drain());
        }
        return {};
    }

    // Writes what is buffered and closes; a delayed write error shows here.
    Status finish() {
        TRY_STATUS(drain());
        if (int error = fd_.close_checked(); error != 0) return fail(download_failed(os_error_text(error)));
        return {};
    }

    std::string digest() { return hex_lower(digest_.finish()); }

    // Closes and deletes the file; a failed delete is passed over.
    void discard() {
        fd_.reset();
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

private:
    Status drain() {
        TRY_STATUS(write_all(std::string_view(buffer_.data(), buffer_.size())));
        buffer_.clear();
        return {};
    }
    Status write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(download_failed(last_os_error()));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    UniqueFd fd_;
    fs::path path_;
    std::vector<char> buffer_;
    Sha256 digest_;
};

// A new file of this user only: it must not exist, and a link at its name is
// refused rather than followed (O_EXCL), so nothing outside the program's
// folder can be written through it.
Result<UniqueFd> create_partial_file(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(download_failed(last_os_error()));
    return fd;
}

}  // namespace

std::string download_size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    if (bytes < kGiB) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / static_cast<double>(1u << 20));
    return fmt::format("{:.1f} GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
}

void request_cancel(std::string_view job_id) {
    std::lock_guard lock(cancel_mutex());
    cancel_set().emplace(job_id);
}

bool take_cancel(std::string_view job_id) {
    std::lock_guard lock(cancel_mutex());
    auto& set = cancel_set();
    auto it = set.find(job_id);
    if (it == set.end()) return false;
    set.erase(it);
    return true;
}

bool is_cancel_requested(std::string_view job_id) {
    std::lock_guard lock(cancel_mutex());
    return cancel_set().contains(job_id);
}

StopCheck cancel_stop_check(std::string job_id) {
    return [job_id = std::move(job_id)]() -> Status {
        if (is_cancel_requested(job_id)) return fail(std::string(kTemplateCancelled));
        return {};
    };
}

void emit_template_progress(ipc::AppHandle&, const TemplateDownloadProgress& p) {
    ipc::emit(kTemplateDownloadProgressEvent, p);
}

Result<fs::path> download_folder(const fs::path& data_folder, std::string_view name) {
    fs::path folder = data_folder / name;
    TRY_STATUS(create_own_folder(folder));
    return folder;
}

Result<std::string> download_archive(ipc::AppHandle& app, const DownloadJob& job) {
    auto client = net::get_shared_http_client();
    if (!client) return fail(download_failed(client.error()));
    net::HttpClientHandle handle{*client, kRequestLimit};
    net::HttpRequest request = net::build_traced_request_str(handle, "GET", job.url);
    request.redirects = job.https_redirects_only ? net::Redirects::https_only : net::Redirects::follow;
    request.max_addresses = kMostAddresses;
    request.connect_limit = kConnectLimit;
    request.piece_size = kChunkBytes;

    auto progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        emit_template_progress(app, TemplateDownloadProgress{job.job_id, TemplateDownloadStep::download, received, total});
    };

    std::optional<PartialFile> file;
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
    bool own_stop = false;  // the sink ended the transfer with its own error

    net::HttpResponseSink sink;
    sink.head = [&](long status, std::optional<std::uint64_t> length) -> Status {
        own_stop = true;
        if (status < 200 || status > 299)
            return fail(fmt::format("template_download_failed: The server returned HTTP {}.", status));
        if (length && job.limit && *length > *job.limit)
            return fail(fmt::format("download_too_large: The file is {}, more than Zembrook downloads for a project.",
                                    download_size_text(*length)));
        if (take_cancel(job.job_id)) return fail(std::string(kTemplateCancelled));
        total = length;
        progress(0, total);
        file.emplace(TRY(create_partial_file(job.destination)), job.destination);
        own_stop = false;
        return {};
    };
    sink.body = [&](std::string_view chunk) -> Status {
        if (chunk.empty()) return {};
        own_stop = true;
        if (take_cancel(job.job_id)) {
            file->discard();
            return fail(std::string(kTemplateCancelled));
        }
        received += chunk.size();
        if (job.limit && received > *job.limit) {
            file->discard();
            return fail("download_too_large: The file is larger than Zembrook downloads for a project.");
        }
        TRY_STATUS(file->write(chunk));
        if (received - reported >= kProgressSpacing) {
            reported = received;
            progress(received, total);
        }
        own_stop = false;
        return {};
    };

    // A cancel also ends a transfer that waits for bytes, not only after a piece.
    request.stop = [&]() -> Status {
        if (!is_cancel_requested(job.job_id) || !take_cancel(job.job_id)) return {};
        own_stop = true;
        if (file) file->discard();
        return fail(std::string(kTemplateCancelled));
    };

    if (auto sent = net::send_http_request(handle, request, sink); !sent) {
        if (own_stop) return fail(sent.error());
        std::string_view reason = sent.error();
        if (reason.starts_with(net::kHttpTransportFailed)) reason.remove_prefix(net::kHttpTransportFailed.size());
        if (file) return fail(fmt::format("template_download_failed: The download stopped ({}).", reason));
        return fail(fmt::format("template_download_failed: The download did not start ({}).", reason));
    }
    if (!file) return fail(download_failed("no answer arrived"));  // the head always comes first; kept for safety
    TRY_STATUS(file->finish());
    progress(received, total);
    return file->digest();
}

}  // namespace zembrook::projects
