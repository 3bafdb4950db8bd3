#pragma once
// The files the program carries byte for byte and writes into games or into
// the engine probe's project: the play shell, the play agent and its
// modules, the project settings applier, the devlog autopilot, the probe
// script, the eight idiom scripts, the in-game runtime extension's library,
// and the model reader's script. They are linked into the program from
// src/engines/game_side/.
//
// Today the play shell, the play agent's modules, the autopilot and the
// runtime library are placeholders (the library an x86-64 stub that
// registers nothing) until their own areas build them.

#include <span>
#include <string_view>

namespace zembrook::engines {

struct GameSideText {
    std::string_view name;   // the name it enters the probe fingerprint under
    std::string_view bytes;
};

// Every fingerprinted text, in the fingerprint's fixed order: "play_shell",
// "play_agent", the sixteen module files, "settings_applier",
// "video_autopilot", "probe", the eight idioms, "builder_native".
std::span<const GameSideText> game_side_texts();

// One of them by name; empty for an unknown name.
std::string_view game_side_text(std::string_view name);

// The play agent's module files ("codec.gd" ...), in their fixed order.
std::span<const std::string_view> play_agent_module_files();

// The eight idioms ("typed_dictionary" ...), in their fixed order.
std::span<const std::string_view> probe_idiom_names();

// "read_model.gd": written only into the model reader's scratch folder.
std::string_view read_model_script();

}  // namespace zembrook::engines
