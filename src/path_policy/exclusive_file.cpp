#include "path_policy/exclusive_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "path_policy/bounded_read.hpp"
#include "path_policy/file_io.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {
namespace {

// Where the content comes from: the rest of a byte sequence, or a source.
struct ChunkFeed {
    std::string_view bytes;
    SourceReader* source = nullptr;

    // Bytes placed in the buffer (0 at the end), or the call's error text.
    Result<std::size_t> next(char* buffer, std::size_t length) {
        if (source == nullptr) {
            std::size_t n = std::min(length, bytes.size());
            std::memcpy(buffer, bytes.data(), n);
            bytes.remove_prefix(n);
            return n;
        }
        while (true) {
            auto n = source->read(buffer, length);
            if (n) return *n;
            if (n.error().interrupted) continue;
            return fail("project_rooted_write_new_source_failed:" + n.error().text);
        }
    }
};

Result<std::uint64_t> write_new(const ProjectRootHandle& handle, std::string_view relative, ChunkFeed feed,
                                const StopCheck* stop, NewFileSync sync = NewFileSync::file_and_folder) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, true));
    UniqueFd fd(::openat(parent.dir.get(), parent.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
    if (!fd) return fail(rooted_os_error("project_rooted_write_new_open_failed", errno));
    // One buffer per thread: a fresh one per file would cost a mapping and
    // its page faults for every file of an unpacking that writes thousands.
    thread_local const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kRootedChunkSize);
    std::uint64_t written = 0;
    while (true) {
        if (stop != nullptr) TRY_STATUS(run_stop_check(*stop));
        std::size_t n = TRY(feed.next(buffer.get(), kRootedChunkSize));
        if (n == 0) break;
        if (auto ok = write_all(fd.get(), std::string_view(buffer.get(), n)); !ok) {
            return fail("project_rooted_write_new_failed:" + ok.error());
        }
        written = written > UINT64_MAX - n ? UINT64_MAX : written + n;
    }
    if (stop != nullptr) TRY_STATUS(run_stop_check(*stop));
    if (sync == NewFileSync::none) {
        if (fd.close_checked() != 0) return fail(rooted_os_error("project_rooted_write_new_failed", errno));
        return written;
    }
    if (int err = fsync_once(fd.get()); err != 0) return fail(rooted_os_error("project_rooted_write_new_sync_failed", err));
    if (auto synced = fsync_with_retry(parent.dir.get()); !synced) return fail(parent_sync_failed(synced.error()));
    return written;
}

}  // namespace

Result<std::uint64_t> write_rooted_file_new(const ProjectRootHandle& handle, std::string_view relative,
                                            std::string_view bytes) {
    return write_new(handle, relative, ChunkFeed{bytes}, nullptr);
}

Status write_rooted_file_new_with_stop(const ProjectRootHandle& handle, std::string_view relative,
                                       std::string_view bytes, const StopCheck& stop) {
    TRY(write_new(handle, relative, ChunkFeed{bytes}, &stop));
    return {};
}

Result<std::uint64_t> write_rooted_file_new_from_source(const ProjectRootHandle& handle, std::string_view relative,
                                                        SourceReader& source, const StopCheck& stop,
                                                        NewFileSync sync) {
    return write_new(handle, relative, ChunkFeed{{}, &source}, &stop, sync);
}

Status InMemoryArtifact::read_artifact_range(std::uint64_t offset, char* buffer, std::size_t length) const {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(offset, static_cast<std::uint64_t>(length), &end) || end > bytes_.size()) {
        return fail("release_export_artifact_range_invalid");
    }
    std::memcpy(buffer, bytes_.data() + offset, length);
    return {};
}

RangedHashingSource::RangedHashingSource(std::shared_ptr<const RandomAccessArtifact> artifact,
                                         std::uint64_t position, std::uint64_t end)
    : artifact_(std::move(artifact)), position_(position), end_(end) {}

std::expected<std::size_t, SourceReadError> RangedHashingSource::read(char* buffer, std::size_t length) {
    std::uint64_t left = position_ < end_ ? end_ - position_ : 0;
    auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, length));
    if (count == 0) return 0;
    if (auto ok = artifact_->read_artifact_range(position_, buffer, count); !ok) {
        return std::unexpected(SourceReadError{false, ok.error()});
    }
    digest_.update(buffer, count);
    position_ += count;
    return count;
}

}  // namespace zembrook
