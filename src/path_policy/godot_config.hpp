#pragma once
// Godot's configuration text (project.godot, plugin.cfg, .gdextension and
// the like): one forgiving parser into raw key values, and the shared
// readings of project.godot built on it (rendering method, format version,
// declared engine series). They sit here, below the engine and compatibility
// code that share them, because the layers above may call down into this one
// but not the other way round.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zembrook {

// key -> raw value text (trimmed; quotes, escapes and notation kept).
using GodotConfigSection = std::map<std::string, std::string, std::less<>>;

struct GodotConfig {
    GodotConfigSection top;                                           // before the first header
    std::map<std::string, GodotConfigSection, std::less<>> sections;  // a header alone still makes one

    // The section, or null when the text never names it.
    const GodotConfigSection* section(std::string_view name) const;
};

// Never fails: a line it does not understand is skipped. Values do not
// continue across lines; the last of a repeated key wins.
GodotConfig parse_godot_config_text(std::string_view text);

// Trims, drops one pair of surrounding double quotes, then turns \" into "
// and \\ into \.
std::string unescape_godot_string(std::string_view raw);

// Godot's quoted string: backslash and double quote escaped, line feed,
// carriage return and tab as escapes, so a value never breaks its line.
std::string quote_godot_string(std::string_view value);

// `text` with `key` of `section` set to `raw_value` (written as given, so a
// string comes quoted). Only the key's own line changes: every other byte,
// line endings and a missing last line feed included, stays as it was; a
// later repeat of the key is dropped so the new value is the one read. A
// missing key goes right below the section's header; a missing section is
// added at the end, after a blank line. New lines end as the text's do
// ("\r\n" when it holds one, else "\n").
std::string set_godot_config_value(std::string_view text, std::string_view section, std::string_view key,
                                   std::string_view raw_value);

// The unescaped value, untrimmed; none when missing or blank.
std::optional<std::string> godot_config_string(const GodotConfigSection* section, std::string_view key);

// [rendering] renderer/rendering_method, trimmed and stripped of every
// surrounding '"'; none when absent or empty.
std::optional<std::string> project_rendering_method(const GodotConfig& config);

// The decimal config_version before any header; 5 (Godot 4's format) when it
// is absent, blank or not a 64-bit integer.
std::int64_t project_config_version(const GodotConfig& config);

// The config_version text parses as a 64-bit decimal integer (optional sign).
std::optional<std::int64_t> parse_config_version(std::string_view raw);

// The version-like pieces of [application] config/features ("4.3", "4.3.1",
// "10.0x"; not "4", ".3" or "Forward Plus").
std::set<std::string> declared_engine_series(const GodotConfig& config);

// "4.3" yes; ".4", "4.", "v4.3" no.
bool is_version_like_feature(std::string_view piece);

// The member with the greatest (major, minor); later text wins a tie; a
// member whose numbers do not fit 32 bits ranks last.
std::optional<std::string> newest_engine_series(const std::set<std::string>& series);

// Modification time in ms since the epoch, following links; none before the
// epoch or when the path cannot be examined.
std::optional<std::uint64_t> path_modified_ms(const std::string& path);

// The parent of a path, by its text alone: none for "" and "/", "" for a bare
// name; trailing slashes and "/." are not a last component.
std::optional<std::string_view> path_parent(std::string_view path);

}  // namespace zembrook
