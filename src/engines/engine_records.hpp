#pragma once
// Items of the engine area's stored records: what the conversion of a Godot
// 3 project did not carry over (listed under `notConverted` in
// ".zembrook/converted-from-godot3.json"), and whether a component loads in
// a probed engine (the `components` map of the stored engine probe, by
// component name, written in byte order of the names, "{}" when empty).
// Both read leniently: undeclared keys are skipped.

#include <map>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook {

struct Godot3NotConverted {
    std::string file;    // the file or project setting
    std::string reason;  // why, as a sentence
    friend bool operator==(const Godot3NotConverted&, const Godot3NotConverted&) = default;
};
ZEMBROOK_RECORD(Godot3NotConverted, required<&R::file>("file"), required<&R::reason>("reason"));

struct ProbeResult {
    bool loads = false;               // the probe printed "loads" for it
    std::optional<std::string> line;  // the engine's error line while it loaded
    friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};
// `line` may be left off the array form, and is left out when none.
ZEMBROOK_RECORD(ProbeResult, required<&R::loads>("loads"), omit_empty<&R::line>("line"));

using ProbeComponents = std::map<std::string, ProbeResult>;

}  // namespace zembrook
