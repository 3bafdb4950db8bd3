#pragma once
// Whole writes and interrupt-safe syncs through the layer's I/O hooks.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zembrook {

// Writes every byte; partial writes continue and interrupted ones repeat.
// The error is an OS error text, or the fixed description of a write that
// stored nothing.
[[nodiscard]] std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// fsync, repeated only while interrupted. Answers 0 or the errno.
int fsync_once(int fd);

// Reads from the current position to the end, repeating interrupted reads.
// Fails with the read's errno, or with EFBIG once more than `limit` bytes came.
[[nodiscard]] std::expected<std::string, int> read_to_end(int fd, std::uint64_t limit = UINT64_MAX);

}  // namespace zembrook
