#pragma once
// Changing a game's project settings through the game's own engine: the
// request is written to ".zembrook/project-settings-request.json" with a
// fresh nonce and the answer's path, the applier script to a private
// temporary file, and the engine runs it headless as the runner's job
// "project_settings_write" (45 s an attempt; a second attempt only after a
// first that ran out of time without an answer). Only the answer decides,
// and only when it carries this call's nonce. One call at a time in the
// whole program; a call waits while the hosted editor is being opened on
// the same project (its opening saves project.godot).
//
// The engine is the project's chosen one (read and verified), else the
// pinned engine. A connected editor plug-in would be told of the change;
// no hosted editor exists in this build, so nothing is told yet.
//
// The owned settings are the autoloads the program puts back on every
// play; the settings the editor host's settings writer adds are not listed
// yet (that writer is not built).

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "path_policy/root_handle.hpp"
#include "process/godot_jobs.hpp"
#include "process/godot_texts.hpp"

namespace zembrook::engines {

struct ProjectSettingsLimits {
    std::chrono::milliseconds attempt{45000};       // per attempt
    std::chrono::milliseconds editor_wait{720000};  // for an opening editor
};

// The answer without `nonce` and `ok`, or an error text (engine choice and
// verification errors unchanged, "project_settings_request_dir_failed:",
// "project_settings_answer_clear_failed:", "project_settings_request_write_failed:",
// the applier file's errors, the runner's "project_settings_write_..." errors,
// "project_settings_cancelled: ...", "project_settings_timeout: ...",
// "project_settings_unanswered: ...", "project_settings_answer_invalid: ...",
// or "<code>: <message>" of a refusal). Blocking.
Result<codec::Json> apply_project_settings(const std::filesystem::path& resources_folder, const ProjectRootHandle& root,
                                           codec::Json request, process::CancelQuery cancelled,
                                           const ProjectSettingsLimits& limits = {});

// What an error shows of the engine's output: the run's log when it holds
// more than white space, else `printed`; its last 4,096 bytes, starting at a
// character boundary.
std::string project_settings_printed_tail(const ProjectRootHandle& root, std::string_view printed);

// The program's own settings: ("autoload/<Name>", reason) rows.
std::vector<process::OwnedSettingRow> list_owned_project_settings();

// The input-action tool: the name and ownership checks, then the applier
// with {"inputAction": {...}}; its answer or error unchanged.
Result<codec::Json> edit_project_input_actions(const std::filesystem::path& resources_folder,
                                               const ProjectRootHandle& root, const codec::Json& arguments,
                                               process::CancelQuery cancelled, const ProjectSettingsLimits& limits = {});

}  // namespace zembrook::engines
