#pragma once
// Setting aside what recovery cannot prove it owns: it is moved, not
// deleted, into "recovery-set-aside-v1/<kind>" of the base folder under a
// time-stamped name ("20250102T030405.678Z-<name>"), where the person can
// still find it.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

// Errors: "set_aside_evidence_name_invalid", "set_aside_root_create_failed:<os>",
// "set_aside_evidence_move_failed:<os>".
Result<std::filesystem::path> set_aside_evidence(const std::filesystem::path& base, std::string_view kind,
                                                 const std::filesystem::path& path);

}  // namespace zembrook
