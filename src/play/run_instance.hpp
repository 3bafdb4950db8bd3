#pragma once
// Least form of the play runtime's reader of one editor run instance (an
// element of the "instances" list the editor add-on gives for a debugger
// launch). Today it reads only the element's "features" (its texts, in
// order; anything else is skipped); the element's own "args" are not read
// yet, so every entry carries just the common engine arguments and the
// plugin arguments. Every element, whatever its shape, gives one entry.

#include <optional>
#include <string>
#include <vector>

#include "bridge/debug_launch.hpp"
#include "codec/json.hpp"

namespace zembrook::play {

std::optional<bridge::DebugLaunchSetup> read_run_instance(const codec::Json& element,
                                                          const std::vector<std::string>& engine_args,
                                                          const bridge::PluginArgs& plugin);

// The editor debugger's launch set-up for a run the program starts itself:
// "editor.debug.listen" with a 2 s limit, for the run kind now watched and
// read with the instance reader above. Nothing while no run is watched
// differently from a received play, or when the editor does not answer.
std::optional<bridge::DebugLaunchSetup> ask_editor_debug_launch(const bridge::Bridge& bridge);

}  // namespace zembrook::play
