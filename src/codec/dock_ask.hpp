#pragma once
// A dock ask: a request, made in the app window, for the chat page in the Godot
// editor's dock to take something up (show a chat, start a turn, fill a draft,
// open a selection or a suggested run). The page hands it over with `ask_dock`
// and the dock collects the waiting asks with `take_dock_asks`.

#include <optional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

enum class DockTurnKind { ask, build };
ZEMBROOK_ENUM(DockTurnKind, {DockTurnKind::ask, "ask"}, {DockTurnKind::build, "build"});

struct DockAskVideoRun {
    std::string project_folder;
    std::string kind;  // the page sends "devlog", "trailer", "short" or "ad"; any text is kept
};
ZEMBROOK_RECORD(DockAskVideoRun,
    required<&R::project_folder>("projectFolder"),
    required<&R::kind>("kind"));
ZEMBROOK_RECORD_IN_SOURCE(DockAskVideoRun);

struct DockAskTurn {
    std::string message;
    std::vector<std::string> attachments;
    std::optional<DockTurnKind> turn_kind;
    std::optional<DockAskVideoRun> video_run;
};
ZEMBROOK_RECORD(DockAskTurn,
    required<&R::message>("message"),
    defaulted<&R::attachments>("attachments"),
    optional_null<&R::turn_kind>("turnKind"),
    optional_null<&R::video_run>("videoRun"));
ZEMBROOK_RECORD_IN_SOURCE(DockAskTurn);

struct DockAsk {
    std::string session_id;
    bool show = false;
    std::optional<DockAskTurn> turn;
    std::optional<Json> context;  // as the page describes it, kept whole
    std::optional<std::string> draft;
    std::optional<Json> run;
};
ZEMBROOK_RECORD(DockAsk,
    required<&R::session_id>("sessionId"),
    defaulted<&R::show>("show"),
    optional_null<&R::turn>("turn"),
    optional_omit<&R::context>("context"),
    optional_omit<&R::draft>("draft"),
    optional_omit<&R::run>("run"));
ZEMBROOK_RECORD_IN_SOURCE(DockAsk);

}  // namespace zembrook::codec
