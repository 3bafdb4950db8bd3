#pragma once
// The name a person gives a new game, and the project folder name made from
// it: one rule, so that a game made from a template, from a shared .zip or
// from a blank start gets the same folder for the same name. The folder
// name is valid on Linux, macOS and Windows alike, so a game folder copied
// to another system keeps working. Pure: touches no file.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::projects {

struct ProjectName {
    std::string display_name;  // the name trimmed of white space
    std::string folder_name;   // one ordinary path component
};

// "project_name_invalid" (the code alone) for a name that is empty after
// trimming, longer than 120 bytes or 80 characters, not UTF-8, holding a
// control character, or leaving no folder name once the characters other
// systems refuse are gone.
Result<ProjectName> normalize_project_name(std::string_view name);

}  // namespace zembrook::projects
