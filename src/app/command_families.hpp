#pragma once
// The program's commands and events: each area lists its own in its commands
// file (src/<area>/commands.cpp: `<area>_commands()`, `<area>_events()`); an
// area joins the program by one line here.
//
// Inline in this header rather than compiled into zembrook_app: the build-time
// generator of the page's definitions (tools/page_types_main.cpp) lists them
// while linking only the areas, because zembrook_app embeds the web
// interface, which is built from what that generator writes.

#include <array>
#include <span>

#include "account/commands.hpp"
#include "attachments/commands.hpp"
#include "app/app_events.hpp"
#include "bridge/commands.hpp"
#include "chats/commands.hpp"
#include "claude_code/commands.hpp"
#include "diagnostics/commands.hpp"
#include "director/commands.hpp"
#include "editor/commands.hpp"
#include "engines/commands.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/commands.hpp"
#include "ipc/event_bus.hpp"
#include "lifecycle/commands.hpp"
#include "local_models/commands.hpp"
#include "play/commands.hpp"
#include "playtests/commands.hpp"
#include "projects/commands.hpp"
#include "runtime/commands.hpp"
#include "storage/commands.hpp"
#include "telemetry/commands.hpp"
#include "turn_undo/commands.hpp"
#include "video_studio/commands.hpp"

namespace zembrook::app {

// Every area's commands, in this order.
inline std::span<const std::span<const ipc::CommandEntry>> command_families() {
    static const std::array families{
        ipc_commands(),      account_commands(), bridge_commands(), chats_commands(),
        diagnostics_commands(), director_commands(), editor_commands(),  play_commands(),
        playtests_commands(), projects_commands(), runtime_commands(), storage_commands(),
        telemetry_commands(), lifecycle_commands(), video_studio_commands(), claude_code_commands(),
        local_models_commands(), attachments_commands(), engines_commands(), turn_undo_commands(),
    };
    return families;
}

// Every event the program declares, area by area.
inline std::span<const std::span<const ipc::EventInfo>> event_families() {
    static const std::array families{
        app_events(),
        director_events(),
        chats_events(),
        editor_events(),
        play_events(),
        lifecycle_events(),
        claude_code_events(),
        projects_events(),
    };
    return families;
}

}  // namespace zembrook::app
