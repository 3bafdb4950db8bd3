#pragma once
// What the director commands, the reply and turn undo commands and the editor
// host hand to the page: the answer of a director message, the turn-undo
// change records, the undo and revert answers, the editor close answer, and an
// attempt record read from the coding agent's own log.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

// The coordinator's account of the processes it ended and still owned.
struct DirectorProcessProof {
    std::vector<std::uint32_t> reaped_pids;
    std::vector<std::uint32_t> owned_pids;
};
ZEMBROOK_STRICT_RECORD(DirectorProcessProof,
    required<&R::reaped_pids>("reapedPids"),
    required<&R::owned_pids>("ownedPids"));
ZEMBROOK_RECORD_IN_SOURCE(DirectorProcessProof);

// `send_director_message`.
struct DirectorTurnAnswer {
    std::string assistant_text;
    std::string thread_id;
    std::optional<Json> stage_result;
    std::optional<std::string> change_reach;
    std::optional<Json> next_steps;
    std::optional<Json> play_when_done;
    std::optional<Json> brief;
    std::optional<Json> launch_step;
    std::optional<std::string> project_findings_added;
    std::optional<std::vector<std::string>> scripts_unloadable;
    std::optional<Json> video_retry;
    DirectorProcessProof process_proof;
};
ZEMBROOK_RECORD(DirectorTurnAnswer,
    required<&R::assistant_text>("assistantText"),
    required<&R::thread_id>("threadId"),
    optional_null<&R::stage_result>("stageResult"),
    optional_null<&R::change_reach>("changeReach"),
    optional_null<&R::next_steps>("nextSteps"),
    optional_null<&R::play_when_done>("playWhenDone"),
    optional_null<&R::brief>("brief"),
    optional_omit<&R::launch_step>("launchStep"),
    optional_null<&R::project_findings_added>("projectFindingsAdded"),
    optional_omit<&R::scripts_unloadable>("scriptsUnloadable"),
    optional_omit<&R::video_retry>("videoRetry"),
    required<&R::process_proof>("processProof"));
ZEMBROOK_RECORD_IN_SOURCE(DirectorTurnAnswer);

struct LineCount {
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
};
ZEMBROOK_RECORD(LineCount, required<&R::added>("added"), required<&R::removed>("removed"));
ZEMBROOK_RECORD_IN_SOURCE(LineCount);

// One version of a file kept by the turn-undo store.
struct FileVersion {
    std::string sha256;
    std::uint64_t bytes = 0;
    std::uint64_t modified_ns = 0;
    bool kept = false;
};
ZEMBROOK_RECORD(FileVersion,
    required<&R::sha256>("sha256"),
    required<&R::bytes>("bytes"),
    required<&R::modified_ns>("modifiedNs"),
    required<&R::kept>("kept"));
ZEMBROOK_RECORD_IN_SOURCE(FileVersion);

// One file of a turn in the turn-undo record.
struct Change {
    std::string path;
    std::optional<FileVersion> before;  // none: the turn created the file
    std::optional<FileVersion> after;
    std::optional<LineCount> lines;
    std::vector<std::string> by;
    std::vector<std::string> over;
};
ZEMBROOK_RECORD(Change,
    required<&R::path>("path"),
    optional_null<&R::before>("before"),
    optional_null<&R::after>("after"),
    optional_null<&R::lines>("lines"),
    omit_empty<&R::by>("by"),
    omit_empty<&R::over>("over"));
ZEMBROOK_RECORD_IN_SOURCE(Change);

// `undo_last_reply`.
struct ReplyUndoAnswer {
    std::vector<std::string> restored;
    std::vector<std::string> set_aside;
    std::vector<std::string> changed_since;
    std::vector<std::string> not_restored;
    std::optional<std::string> folder;
};
ZEMBROOK_RECORD(ReplyUndoAnswer,
    required<&R::restored>("restored"),
    required<&R::set_aside>("setAside"),
    required<&R::changed_since>("changedSince"),
    required<&R::not_restored>("notRestored"),
    optional_null<&R::folder>("folder"));
ZEMBROOK_RECORD_IN_SOURCE(ReplyUndoAnswer);

// `revert_turn`.
struct TurnRevertAnswer {
    std::vector<std::string> restored;
    std::vector<std::string> removed;
    std::vector<std::string> changed_since;
    std::vector<std::string> not_restored;
    std::optional<std::string> folder;
};
ZEMBROOK_RECORD(TurnRevertAnswer,
    required<&R::restored>("restored"),
    required<&R::removed>("removed"),
    required<&R::changed_since>("changedSince"),
    required<&R::not_restored>("notRestored"),
    optional_null<&R::folder>("folder"));
ZEMBROOK_RECORD_IN_SOURCE(TurnRevertAnswer);

// `revert_turn_file`.
struct FileRevertAnswer {
    std::string path;
    std::optional<std::string> folder;
    bool changed_since = false;
};
ZEMBROOK_RECORD(FileRevertAnswer,
    required<&R::path>("path"),
    optional_null<&R::folder>("folder"),
    required<&R::changed_since>("changedSince"));
ZEMBROOK_RECORD_IN_SOURCE(FileRevertAnswer);

// `turn_file_versions`.
struct TurnFileVersionsAnswer {
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::vector<std::string> unreadable;
};
ZEMBROOK_RECORD(TurnFileVersionsAnswer,
    optional_null<&R::before>("before"),
    optional_null<&R::after>("after"),
    omit_empty<&R::unreadable>("unreadable"));
ZEMBROOK_RECORD_IN_SOURCE(TurnFileVersionsAnswer);

// `close_editor_host`.
struct EditorCloseAnswer {
    bool closed = false;
    std::optional<std::string> reason;
    std::vector<std::string> unsaved;
};
ZEMBROOK_RECORD(EditorCloseAnswer,
    required<&R::closed>("closed"),
    optional_omit<&R::reason>("reason"),
    omit_empty<&R::unsaved>("unsaved"));
ZEMBROOK_RECORD_IN_SOURCE(EditorCloseAnswer);

// One request attempt of the coding agent, as its own log records it.
struct AgentAttemptRecord {
    std::optional<std::string> timestamp;
    std::optional<std::uint64_t> attempt;
    std::optional<std::string> endpoint;
    std::optional<std::uint16_t> http_status_code;
    std::optional<bool> success;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::string> error_message;
};
ZEMBROOK_RECORD(AgentAttemptRecord,
    optional_null<&R::timestamp>("timestamp"),
    optional_null<&R::attempt>("attempt"),
    optional_null<&R::endpoint>("endpoint"),
    optional_null<&R::http_status_code>("httpStatusCode"),
    optional_null<&R::success>("success"),
    optional_null<&R::duration_ms>("durationMs"),
    optional_null<&R::error_message>("errorMessage"));
ZEMBROOK_RECORD_IN_SOURCE(AgentAttemptRecord);

// Script problems as lines: "file:line: message" (or "file: message"), at
// most 20, then "and N more." for the rest.
std::vector<std::string> format_problem_lines(const std::vector<Json>& problems);
// The `file` text of each problem that has one, in order, repeats kept.
std::vector<std::string> collect_problem_files(const std::vector<Json>& problems);

}  // namespace zembrook::codec
