#pragma once
// Reading one whole file below a root under a byte limit: the layer's
// ordinary way to load a file whose content the caller decodes itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook {

// The limit is inclusive. The stop check runs before every read call. A
// device, pipe or socket at the name is refused at once
// ("project_rooted_read_special_file_rejected").
Result<std::string> read_rooted_file(const ProjectRootHandle& handle, std::string_view relative,
                                     std::uint64_t byte_limit, const StopCheck& stop = {});

inline constexpr std::size_t kRootedChunkSize = 131072;

}  // namespace zembrook
