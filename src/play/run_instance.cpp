#include "play/run_instance.hpp"

#include <chrono>
#include <utility>

#include "play/play_runs.hpp"

namespace zembrook::play {

std::optional<bridge::DebugLaunchSetup> read_run_instance(const codec::Json& element,
                                                          const std::vector<std::string>& engine_args,
                                                          const bridge::PluginArgs& plugin) {
    std::vector<std::string> features;
    const codec::Json* listed = element.find("features");
    if (const auto* items = listed ? listed->as_array() : nullptr) {
        for (const auto& item : *items)
            if (const auto* text = item.as_string()) features.push_back(*text);
    }
    return bridge::build_debug_launch_entry(engine_args, plugin, {}, {}, std::move(features));
}

std::optional<bridge::DebugLaunchSetup> ask_editor_debug_launch(const bridge::Bridge& bridge) {
    return bridge::debug_listen(bridge, std::chrono::seconds(2), current_watched_run_kind(), read_run_instance);
}

}  // namespace zembrook::play
