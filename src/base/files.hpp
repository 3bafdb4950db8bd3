#pragma once
// Small file probes shared across the program.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zembrook {

struct FileTail {
    std::uint64_t size = 0;  // the whole file's size in bytes
    std::string text;        // its last bytes as UTF-8 (invalid bytes replaced)
};

// The last `count` bytes of a file (they may begin inside a character or a
// line); nothing on any failure.
std::optional<FileTail> read_file_tail(const std::filesystem::path& path, std::size_t count);

// Reads exactly `size` bytes at `offset` into `into`, reads cut short by a
// signal retried; false when the file ends first or a read fails.
bool read_exact_at(int fd, std::uint64_t offset, void* into, std::size_t size);

// The modification time (links followed) in whole milliseconds since the
// Unix epoch; nothing when unreadable, before the epoch or out of range.
std::optional<std::int64_t> read_modified_ms(const std::filesystem::path& path);

}  // namespace zembrook
