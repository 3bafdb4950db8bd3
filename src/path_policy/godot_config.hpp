#pragma once
// The least of Godot's configuration grammar that the project card and the
// recent-projects list need: sections of raw key values, and the unquoting,
// version and time helpers over them. They sit here, below the engine and
// compatibility code that will share them, because the layers above may
// call down into this one but not the other way round.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zembrook {

// key -> raw value text (trimmed; quotes and escapes kept).
using GodotConfigSection = std::map<std::string, std::string, std::less<>>;
// Keys before the first section header live in the section "".
using GodotConfig = std::map<std::string, GodotConfigSection, std::less<>>;

// Never fails: anything it does not understand is left out.
GodotConfig parse_godot_config_text(std::string_view text);

// Trims, drops one pair of surrounding double quotes, then turns \" into "
// and \\ into \.
std::string unescape_godot_string(std::string_view raw);

// The unescaped value, untrimmed; none when missing or blank.
std::optional<std::string> godot_config_string(const GodotConfigSection* section, std::string_view key);

// "4.3" yes; ".4", "4.", "v4.3" no.
bool is_version_like_feature(std::string_view piece);

// The member with the greatest (major, minor); later text wins a tie; a
// member whose numbers do not fit 32 bits ranks last.
std::optional<std::string> highest_feature_version(const std::set<std::string>& features);

// Modification time in ms since the epoch, following links; none before the
// epoch or when the path cannot be examined.
std::optional<std::uint64_t> path_modified_ms(const std::string& path);

// The parent of a path, by its text alone: none for "" and "/", "" for a bare
// name; trailing slashes and "/." are not a last component.
std::optional<std::string_view> path_parent(std::string_view path);

}  // namespace zembrook
