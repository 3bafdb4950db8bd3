#pragma once
// Reading a whole file that may legitimately be missing: none when the file
// itself is absent, its bytes when it is this user's singly linked regular
// file on the root's device within the limit, an error text otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

Result<std::optional<std::string>> read_rooted_file_optional(const ProjectRootHandle& handle,
                                                             std::string_view relative, std::uint64_t byte_limit);

}  // namespace zembrook
