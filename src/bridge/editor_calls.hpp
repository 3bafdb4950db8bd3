#pragma once
// The program's own requests to the editor add-on and the running game,
// each one request through `request_editor_plugin` with its method, its
// parameters and its time limit, and its outcomes worded for the caller.
// Every call takes the process's bridge (null: the bridge has not started).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "bridge/bridge_state.hpp"
#include "codec/json.hpp"

namespace zembrook::bridge {

using Bridge = std::shared_ptr<BridgeState>;

// The project folder of the game the play runtime last prepared to connect
// to the bridge; written where the game's token is issued, never cleared.
void set_running_game_project(std::string folder);
std::optional<std::string> get_running_game_project();

// Equal component by component, else equal once both are resolved
// (links followed); a path that does not resolve is never the same.
bool is_same_folder(std::string_view a, std::string_view b);

// The scene the editor has open for this project, or nothing.
std::optional<std::string> read_editor_current_scene(const Bridge& bridge, std::string_view project_folder);
// What the game reported of its display and frame, or nothing.
std::optional<codec::Json> ping_game(const Bridge& bridge);
// "game_capture_no_game", "game_capture_timed_out", or the game's "code: message".
Result<codec::Json> request_game_capture(const Bridge& bridge, std::string_view method, codec::Json params);
// For the tune commands: "game_not_running: ...", "paused_in_debugger: ...",
// "tune_timed_out: ...", or the game's "code: message".
Result<codec::Json> request_running_game(const Bridge& bridge, std::string_view method, codec::Json params,
                                         Clock::duration limit);

// The "res://" scene the open embedded editor of this chat is editing, or
// nothing; an unanswered editor is logged as "editor_open_scene_unanswered:".
std::optional<std::string> read_editor_edited_scene(const Bridge& bridge, std::string_view chat_id);

// The editor context requests: errors begin with "editor_context_".
Result<codec::Json> request_editor_context(const Bridge& bridge, std::string_view project_folder,
                                           std::string_view method, codec::Json params);
Result<codec::Json> capture_game_for_editor_context(const Bridge& bridge, std::string_view project_folder);
std::string editor_context_error_text(const RequestOutcome& failed, std::string_view when_missing);
// "editor.context.errors" with {"most": 20}; the caller summarizes the list.
Result<codec::Json> request_editor_debugger_errors(const Bridge& bridge, std::string_view project_folder);

// A wait whose stop check never stops ends on its answer or its time; a
// Stopped outcome is a broken invariant.
void require_not_stopped(const RequestOutcome& outcome);

}  // namespace zembrook::bridge
