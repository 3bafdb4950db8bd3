#pragma once
// The editor debugger's launch set-up for a game the program starts while
// the Godot editor is open: "editor.debug.listen" asked of the editor add-on,
// its answer turned into the game's command-line arguments.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/editor_calls.hpp"
#include "codec/json.hpp"

namespace zembrook::bridge {

struct DebugLaunchSetup {
    std::vector<std::string> engine_args;
    std::vector<std::string> user_args;
    std::vector<std::string> features;
    std::vector<DebugLaunchSetup> extra_instances;
    friend bool operator==(const DebugLaunchSetup&, const DebugLaunchSetup&) = default;
};

struct PluginArgs {
    std::vector<std::string> before;  // engine arguments
    std::vector<std::string> after;   // the game's own, after the separator
};

// The play runtime's reader of one run instance: the element, the common
// engine arguments and the split plugin arguments give an entry, or nothing.
using InstanceReader =
    std::function<std::optional<DebugLaunchSetup>(const codec::Json&, const std::vector<std::string>&, const PluginArgs&)>;

// The kinds of watched run: 0 pressed Play, 1 started by the program,
// 2 a received play; anything else is none watched.
std::optional<DebugLaunchSetup> debug_listen(const Bridge& bridge, Clock::duration limit, std::uint8_t watched_run_kind,
                                             const InstanceReader& read_instance);

std::optional<DebugLaunchSetup> read_debug_launch_setup(const codec::Json& reply, bool full,
                                                        const InstanceReader& read_instance);
bool is_valid_breakpoint(std::string_view text);
bool is_allowed_debug_flag(std::string_view text);
PluginArgs split_plugin_args(const codec::Json& value);
DebugLaunchSetup build_debug_launch_entry(const std::vector<std::string>& engine_args, const PluginArgs& plugin,
                                          const std::vector<std::string>& instance_engine,
                                          const std::vector<std::string>& instance_user,
                                          std::vector<std::string> features);

}  // namespace zembrook::bridge
