#pragma once
// New files under names that must not exist yet, filled in bounded chunks,
// with content and name made durable before success is reported.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"
#include "base/hashing.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook {

// A source of bytes for a new file.
struct SourceReadError {
    bool interrupted = false;  // retried at once
    std::string text;
};
class SourceReader {
public:
    virtual ~SourceReader() = default;
    // Bytes stored into `buffer` (0 at the end), or an error.
    [[nodiscard]] virtual std::expected<std::size_t, SourceReadError> read(char* buffer, std::size_t length) = 0;
};

Result<std::uint64_t> write_rooted_file_new(const ProjectRootHandle& handle, std::string_view relative,
                                            std::string_view bytes);

// The export form: the stop check runs before every chunk and once more
// before the syncs.
Status write_rooted_file_new_with_stop(const ProjectRootHandle& handle, std::string_view relative,
                                       std::string_view bytes, const StopCheck& stop);

// Whether the file and its folder are synced before success. `none` is for
// filling a fresh folder with many files that is removed whole when the
// filling fails (a template's unpacking): a sync per file would cost the
// disk's latency thousands of times over, and nothing is lost by a crash
// that would not be lost with the half-filled folder anyway.
enum class NewFileSync { file_and_folder, none };

Result<std::uint64_t> write_rooted_file_new_from_source(const ProjectRootHandle& handle, std::string_view relative,
                                                        SourceReader& source, const StopCheck& stop,
                                                        NewFileSync sync = NewFileSync::file_and_folder);

// A random-access artifact a range can be copied from.
class RandomAccessArtifact {
public:
    virtual ~RandomAccessArtifact() = default;
    virtual Status read_artifact_range(std::uint64_t offset, char* buffer, std::size_t length) const = 0;
};

class InMemoryArtifact final : public RandomAccessArtifact {
public:
    explicit InMemoryArtifact(std::string bytes) : bytes_(std::move(bytes)) {}
    // "release_export_artifact_range_invalid" past the end.
    Status read_artifact_range(std::uint64_t offset, char* buffer, std::size_t length) const override;

private:
    std::string bytes_;
};

// Hands out the bytes of [position, end) of an artifact and digests them
// (SHA-256) as they pass, so an extracted file is never read back to hash it.
class RangedHashingSource final : public SourceReader {
public:
    RangedHashingSource(std::shared_ptr<const RandomAccessArtifact> artifact, std::uint64_t position,
                        std::uint64_t end);
    [[nodiscard]] std::expected<std::size_t, SourceReadError> read(char* buffer, std::size_t length) override;
    std::uint64_t position() const { return position_; }
    // 64 lowercase hex digits of every byte handed out so far.
    // Ends the digest; the source is not read afterwards.
    std::string finish_digest() { return hex_lower(digest_.finish()); }

private:
    std::shared_ptr<const RandomAccessArtifact> artifact_;
    std::uint64_t position_;
    std::uint64_t end_;
    Sha256 digest_;
};

}  // namespace zembrook
