#pragma once
// The facts of a game folder's card: name, icon, engine series, last edit.
// project.godot and the icon are read through a bound root, so a card never
// shows bytes from outside the folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.hpp"

namespace zembrook {

struct ProjectCard {
    std::optional<std::string> name;
    std::optional<std::string> icon;  // "data:<type>;base64,<bytes>"
    std::optional<std::string> engineSeries;
    std::optional<std::uint64_t> lastEditedMs;
    bool operator==(const ProjectCard&) const = default;
};
ZEMBROOK_RECORD(ProjectCard, optional_null<&R::name>("name"), optional_null<&R::icon>("icon"),
                optional_null<&R::engineSeries>("engineSeries"), optional_null<&R::lastEditedMs>("lastEditedMs"));
ZEMBROOK_RECORD_IN_SOURCE(ProjectCard);

inline constexpr std::uint64_t kProjectCardGodotLimit = 1024 * 1024;
inline constexpr std::uint64_t kProjectCardIconLimit = 512 * 1024;

// None when the folder cannot be bound or has no readable project.godot;
// a single fact that cannot be read is left absent.
std::optional<ProjectCard> read_project_card_facts(std::string_view folder);

// The body of "read_project_card": trims `folderPath`; none (null) for an
// empty one or a folder without a card.
std::optional<ProjectCard> read_project_card(std::string_view folder_path);

}  // namespace zembrook
