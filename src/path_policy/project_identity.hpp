#pragma once
// The project identity record ".zembrook/project-identity.json" a game
// folder may carry (read only here), and the probe for "project.godot".

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

inline constexpr std::string_view kProjectIdentityRecordPath = ".zembrook/project-identity.json";
// The record is three short strings; anything larger is not one. The folder
// is untrusted, so the read is bounded and refuses anything but a file.
inline constexpr std::uint64_t kProjectIdentityRecordLimit = 64 * 1024;

// The id of a record that matches its schema exactly; none otherwise.
std::optional<std::string> read_project_identity(const ProjectRootHandle& handle);

// Any non-blank "projectId" of the record, as stored; none otherwise.
std::optional<std::string> read_project_id_unchecked(const ProjectRootHandle& handle);

// 8 to 80 bytes, "zbp_", then ASCII letters, digits and "-" with at least
// one letter or digit.
bool validate_project_id(std::string_view id);

// Whether a regular file named "project.godot" sits directly in the root.
Result<bool> probe_project_godot_file(const ProjectRootHandle& handle);

}  // namespace zembrook
