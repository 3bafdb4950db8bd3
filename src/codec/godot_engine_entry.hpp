#pragma once
// One Godot engine as the engine commands answer it (`godot_engines` gives a
// list, `locate_godot_engine` one): the app's own engine, one the creator
// located, or one found on disk.

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook::codec {

struct GodotEngineEntry {
    std::string path;     // the executable that was run, lossy UTF-8; empty for an unavailable bundled engine
    std::string version;  // "4.3", "4.4-dev2"; empty when missing
    std::string series;   // "4.3"; empty when missing
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::string status;   // "stable", "rc1"; empty when missing
    bool dotnet = false;
    std::string source;   // "bundled", "located" or "found"
    std::optional<std::string> found_by;  // "path", "godotenv", "gdvm", "folder": found engines only
    bool missing = false;  // a located engine whose version cannot be read any more

    bool operator==(const GodotEngineEntry&) const = default;
};
ZEMBROOK_RECORD(GodotEngineEntry,
    required<&R::path>("path"),
    required<&R::version>("version"),
    required<&R::series>("series"),
    required<&R::major>("major"),
    required<&R::minor>("minor"),
    required<&R::patch>("patch"),
    required<&R::status>("status"),
    required<&R::dotnet>("dotnet"),
    required<&R::source>("source"),
    optional_omit<&R::found_by>("foundBy"),
    required<&R::missing>("missing"));
ZEMBROOK_RECORD_IN_SOURCE(GodotEngineEntry);

}  // namespace zembrook::codec
