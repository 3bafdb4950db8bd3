#pragma once
// Whole writes and interrupt-safe syncs through the layer's I/O hooks.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace zembrook {

// Writes every byte; partial writes continue and interrupted ones repeat.
// The error is an OS error text, or the fixed description of a write that
// stored nothing.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// fsync, repeated only while interrupted. Answers 0 or the errno.
int fsync_once(int fd);

}  // namespace zembrook
