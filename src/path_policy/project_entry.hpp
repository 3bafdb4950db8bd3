#pragma once
// Where a project path leads when the rooted reads, which never follow
// links, cannot reach it: through a link that stays inside the project, or
// out of the project's folder.

#include <cstdint>
#include <string>
#include <string_view>

namespace zembrook {

enum class ProjectEntryPlace : std::uint8_t { missing, present, outside };

struct ProjectEntryLocation {
    ProjectEntryPlace place = ProjectEntryPlace::missing;
    std::string outside_path;  // canonical, for `outside`
    bool operator==(const ProjectEntryLocation&) const = default;
};

// Follows links from the folder to the entry. Missing when no link lies on
// the way, for a path with an empty, "." or ".." component, or when either
// cannot be resolved. Never fails.
ProjectEntryLocation locate_project_entry(std::string_view folder, std::string_view relative);

}  // namespace zembrook
