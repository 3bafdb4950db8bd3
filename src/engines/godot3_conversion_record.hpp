#pragma once
// What the conversion of a Godot 3 game left undone, kept inside the
// converted project as ".zembrook/converted-from-godot3.json" for the
// compatibility check to read. Written pretty-printed, keys in declared
// order, with no line end after the closing brace; read leniently as to
// unknown keys and strictly as to repeated or missing required ones.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "engines/engine_records.hpp"

namespace zembrook {

inline constexpr std::string_view kGodot3ConversionRecordPath = ".zembrook/converted-from-godot3.json";
inline constexpr std::string_view kGodot3ConversionSchema = "zembrook.convertedFromGodot3.v1";
inline constexpr std::string_view kGodot3ConvertedWith = "4.7.2.stable.official.ed1daf0bf";

// An error the engine still reports in the converted project.
struct Godot3Leftover {
    std::string file;                  // a "res://" path
    std::optional<std::uint32_t> line;  // written as null when none
    std::string message;
    friend bool operator==(const Godot3Leftover&, const Godot3Leftover&) = default;
};
ZEMBROOK_RECORD(Godot3Leftover, required<&R::file>("file"), optional_null<&R::line>("line"),
                required<&R::message>("message"));

struct Godot3ConversionRecord {
    std::string schema_version{kGodot3ConversionSchema};
    std::string converted_with{kGodot3ConvertedWith};
    std::string summary;
    std::vector<Godot3NotConverted> not_converted;
    std::vector<Godot3Leftover> errors;
    std::optional<std::string> unchecked;
    std::vector<std::string> kept_godot3;
    friend bool operator==(const Godot3ConversionRecord&, const Godot3ConversionRecord&) = default;
};
ZEMBROOK_RECORD(Godot3ConversionRecord, required<&R::schema_version>("schemaVersion"),
                required<&R::converted_with>("convertedWith"), required<&R::summary>("summary"),
                required<&R::not_converted>("notConverted"), required<&R::errors>("errors"),
                optional_omit<&R::unchecked>("unchecked"), omit_empty<&R::kept_godot3>("keptGodot3"));

}  // namespace zembrook
