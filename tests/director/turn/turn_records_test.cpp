// What a turn keeps from the coordinator's evidence and reply: checked
// evidence values, end properties, standing, the reply split and the
// take-over of the live state file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "director/turn/evidence_values.hpp"
#include "director/turn/exit_records.hpp"
#include "director/turn/live_state.hpp"
#include "turn_undo/operation_process_journal.hpp"
#include "director/turn/reply_split.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::director {
namespace {

namespace fs = std::filesystem;

CoordinatorTurnLiveState live(std::string_view json) { return decode_turn_live_state(json).value(); }

TEST(EvidenceValues, SilenceKeepsGivenKeysOrDropsAWrongWord) {
    CoordinatorSilenceEvidence evidence;
    evidence.silent_for_ms = 5000;
    EXPECT_EQ(silence_evidence_value(evidence)->dump(), R"({"silentForMs":5000})");
    evidence.last_item_tool = "shell/run-1.sh";
    evidence.notification_count = 2;
    EXPECT_EQ(silence_evidence_value(evidence)->dump(),
              R"({"lastItemTool":"shell/run-1.sh","notificationCount":2,"silentForMs":5000})");
    for (std::string bad : {std::string("run shell"), std::string(81, 'a'), std::string(), std::string("a\u00e9")}) {
        evidence.last_item_tool = bad;
        EXPECT_EQ(silence_evidence_value(evidence), std::nullopt) << bad;
    }
}

TEST(EvidenceValues, SnapshotAdvancesTheRunningTimes) {
    const auto state = live(R"({"atMs":1000,"silence":{"silentForMs":200,"askOpenForMs":18446744073709551000}})");
    EXPECT_EQ(snapshot_silence_evidence(state, 4000)->dump(),
              R"({"askOpenForMs":18446744073709551615,"silentForMs":3200})");
    EXPECT_EQ(snapshot_silence_evidence(state, 10)->dump(), R"({"askOpenForMs":18446744073709551000,"silentForMs":200})");
}

TEST(EvidenceValues, AsksWriteOptionalCountsOnlyWhenGiven) {
    CoordinatorAsksEvidence asks{.shown = 1, .permissions = 2, .questions = 3, .permission_tools = {"bash"}};
    EXPECT_EQ(asks_evidence_value(asks)->dump(),
              R"({"alwaysAllowed":0,"mostWaiting":0,"permissionTools":["bash"],"permissions":2,"questions":3,"shown":1})");
    asks.longest_wait_ms = 9;
    EXPECT_EQ(asks_evidence_value(asks)->dump(),
              R"({"alwaysAllowed":0,"longestWaitMs":9,"mostWaiting":0,"permissionTools":["bash"],"permissions":2,"questions":3,"shown":1})");
}

TEST(EvidenceValues, TurnEndPropertiesTakeTheSummarysNarrowForms) {
    EXPECT_EQ(turn_end_properties("chatgpt", nullptr, true).dump(), R"({"ownAi":"chatgpt"})");
    const auto state = summarize_turn_live_state(live(
        R"({"atMs":1,"silence":{},"thread":"new","agents":{"started":2,"background":1},"connectorToolCalls":{"git":3,"Bad Name":4}})"));
    EXPECT_EQ(turn_end_properties("none", &state, true).dump(),
              R"({"backgroundTasks":1,"connectorToolCalls":{"git":3},"contextLost":true,"ownAi":"none","subagents":2,"thread":"new"})");
    EXPECT_EQ(turn_end_properties("none", &state, false).find("contextLost")->as_bool(), false);
    const auto resumed = summarize_turn_live_state(live(R"({"atMs":1,"silence":{},"thread":"resumed"})"));
    EXPECT_EQ(turn_end_properties("none", &resumed, true).find("contextLost")->as_bool(), false);
    // A thread word outside the four, and asks that fail their check, stay out.
    const auto odd = summarize_turn_live_state(live(
        R"({"atMs":1,"silence":{},"thread":"new\u0007","asks":{"shown":0,"permissions":0,"questions":0,"permissionTools":[],"mostWaiting":0}})"));
    EXPECT_EQ(turn_end_properties("none", &odd, true).dump(), R"({"ownAi":"none"})");
}

TEST(EvidenceValues, StandingMovesOnlyDownward) {
    EXPECT_EQ(standing_moved("stage", "native"), "stage_to_native");
    EXPECT_EQ(standing_moved("native", "stage"), std::nullopt);
    EXPECT_EQ(standing_moved("stage", "broken project"), "stage_to_unknown");
    EXPECT_EQ(standing_moved("broken", "x"), std::nullopt);
    EXPECT_EQ(blocking_finding("native", {{"addons.x", 1}, {"stage.metadata_damaged", 2}}), "stage.metadata_damaged");
    EXPECT_EQ(blocking_finding("native", {{"addons.x", 1}}), "stage.metadata_absent");
    EXPECT_EQ(blocking_finding("inspect", {}), std::nullopt);
    EXPECT_EQ(findings_added({"addons.x"}, {"addons.x", "stage.metadata_damaged", "addons.x"}), "stage.metadata_damaged");
    EXPECT_EQ(findings_added({}, {"b.c", "Bad!", "a.b", "b.c"}), "a.b,b.c,unknown");
    EXPECT_EQ(findings_added({"a"}, {"a"}), std::nullopt);
}

TEST(ReplySplit, TakesActionLinesOut) {
    struct Case {
        std::string_view name;
        std::string reply;
        std::string expected;  // visible text and action ids, or the error
    };
    const Case cases[] = {
        {"one action", "Done.\nZEMBROOK_ASSET_ACTION:{\"type\":\"publish\",\"publicationId\":\"p1\"}\n", "Done. [publish:p1]"},
        {"the same action twice",
         "ZEMBROOK_ASSET_ACTION:{\"type\":\"publish\",\"publicationId\":\"p1\"}\nZEMBROOK_ASSET_ACTION:{\"type\":\"x\",\"publicationId\":\"p1\"}\nHi",
         "local_director_duplicate_action"},
        {"not JSON", "ZEMBROOK_ASSET_ACTION:not json", "local_director_asset_action_invalid"},
        {"an action with an extra key", "Hi\nZEMBROOK_ASSET_ACTION:{\"type\":\"a\",\"publicationId\":\"p\",\"x\":1}",
         "local_director_asset_action_invalid"},
        {"only an action", "ZEMBROOK_ASSET_ACTION:{\"type\":\"publish\",\"publicationId\":\"p1\"}",
         "local_director_visible_response_missing"},
        {"a stage action after a visible line", "Hi\r\nZEMBROOK_STAGE_ACTION:x", "local_director_action_not_allowed"},
        {"indented prefix is visible text", "  ZEMBROOK_ASSET_ACTION:{}", "ZEMBROOK_ASSET_ACTION:{}"},
        {"carriage returns before line feeds go", "a\r\nb\r\n", "a\nb"},
        {"blank reply", " \n\t\n", "local_director_visible_response_missing"},
    };
    for (const auto& c : cases) {
        auto split = split_reply(c.reply);
        std::string got;
        if (!split) {
            got = split.error();
        } else {
            got = split->visible_text;
            for (const auto& a : split->actions) got += " [" + a.type + ":" + a.publication_id + "]";
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ReplySplit, MessagesOnlyWhenTheyJoinToTheVisibleTextExactly) {
    using V = std::vector<std::string>;
    EXPECT_EQ(reply_messages({"A", "B"}, "A\nB"), (V{"A", "B"}));
    EXPECT_EQ(reply_messages({"A", "B"}, "A\n\nB"), (V{"A\n\nB"}));
    EXPECT_EQ(reply_messages({"A", "B "}, "A\nB"), (V{"A\nB"}));
    EXPECT_EQ(reply_messages({"Something else"}, "Visible"), (V{"Visible"}));
    EXPECT_EQ(reply_messages({}, "Visible"), (V{"Visible"}));
}

TEST(LiveState, TakeOverKeepsNarrowFormsAndRemovesTheFile) {
    test::TempDir dir;
    const fs::path path = *turn_live_file_path(dir.path(), "op-1");
    EXPECT_EQ(path, dir.path() / "director-turn-live-v1" / "op-1.json");
    std::string connectors;
    for (int i = 0; i < 40; ++i) connectors += (i ? "," : "") + std::string("\"c") + char('a' + i / 26) + char('a' + i % 26) + "\":25000";
    test::write_file(path, R"({"atMs":7,"settled":true,"engine":"Codex","thread":"resumed ","threadResumeCode":"thread_lookup_failed",)"
                           R"("threadSaveCode":"9lives","silence":{"silentForMs":1},"agents":{"started":0,"background":2},)"
                           R"("connectorToolCalls":{)" + connectors + R"(,"A_b":1,"x":1},)"
                           R"("asks":{"shown":0,"permissions":0,"questions":1,"permissionTools":["bash"],"mostWaiting":1}})");
    const auto summary = take_turn_live_state(path);
    ASSERT_TRUE(summary);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(summary->engine, std::nullopt);
    EXPECT_EQ(summary->thread_outcome, std::nullopt);
    EXPECT_EQ(summary->thread_resume_code, "thread_lookup_failed");
    EXPECT_EQ(summary->thread_save_code, std::nullopt);
    ASSERT_TRUE(summary->connector_tool_calls);
    EXPECT_EQ(summary->connector_tool_calls->size(), 32u);
    EXPECT_EQ(summary->connector_tool_calls->begin()->first, "caa");
    EXPECT_EQ(summary->connector_tool_calls->rbegin()->first, "cbf");
    EXPECT_EQ(summary->connector_tool_calls->begin()->second, 10000u);
    EXPECT_EQ(summary->asks->dump(),
              R"({"alwaysAllowed":0,"mostWaiting":1,"permissionTools":["bash"],"permissions":0,"questions":1,"shown":0})");
    EXPECT_TRUE(summary->subagents_seen);
    EXPECT_TRUE(summary->settled);
    EXPECT_EQ(summary->at_ms, 7u);
    EXPECT_EQ(take_turn_live_state(path), std::nullopt);  // taken once
}

TEST(LiveState, AsksDroppedWhenCountsAreZeroOrToolsTooMany) {
    const auto zero = live(
        R"({"atMs":1,"silence":{},"asks":{"shown":0,"permissions":0,"questions":0,"permissionTools":[],"mostWaiting":5,"longestWaitMs":3}})");
    EXPECT_EQ(summarize_turn_live_state(zero).asks, std::nullopt);
    // Counts whose sum wraps to 0 still count.
    const auto wrap = live(
        R"({"atMs":1,"silence":{},"asks":{"shown":18446744073709551615,"permissions":1,"questions":0,"permissionTools":[],"mostWaiting":0}})");
    EXPECT_TRUE(summarize_turn_live_state(wrap).asks);
    const auto nine = live(
        R"({"atMs":1,"silence":{},"asks":{"shown":1,"permissions":9,"questions":0,"permissionTools":["a","b","c","d","e","f","g","h","i"],"mostWaiting":0}})");
    EXPECT_EQ(summarize_turn_live_state(nine).asks, std::nullopt);
    const auto kept = live(R"({"atMs":1,"silence":{},"engine":"claude-code","thread":"resume_failed"})");
    EXPECT_EQ(summarize_turn_live_state(kept).engine, "claude-code");
    EXPECT_EQ(summarize_turn_live_state(kept).thread_outcome, "resume_failed");
}

TEST(LiveState, FilesThatAreNotPlainRecordsCountAsMissingAndAreStillRemoved) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "director-turn-live-v1";
    fs::create_directories(folder);
    const fs::path target = dir.path() / "target.json";
    test::write_file(target, R"({"atMs":1,"silence":{}})");
    const fs::path link = folder / "link.json";
    fs::create_symlink(target, link);
    EXPECT_EQ(take_turn_live_state(link), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));  // the link was removed, not followed

    const fs::path big = folder / "big.json";
    test::write_file(big, std::string(kChildFileLimit + 1, ' '));
    EXPECT_EQ(take_turn_live_state(big), std::nullopt);
    EXPECT_FALSE(fs::exists(big));

    const fs::path garbage = folder / "garbage.json";
    test::write_file(garbage, "not json");
    EXPECT_EQ(take_turn_live_state(garbage), std::nullopt);
    EXPECT_FALSE(fs::exists(garbage));

    const fs::path fifo = folder / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(take_turn_live_state(fifo), std::nullopt);  // never blocks on a pipe
    EXPECT_FALSE(fs::exists(fifo));

    EXPECT_EQ(take_turn_live_state(folder / "missing.json"), std::nullopt);
    EXPECT_EQ(turn_live_file_path(dir.path(), "../x"), std::nullopt);
    EXPECT_EQ(turn_live_file_path(dir.path(), ""), std::nullopt);
}

TEST(LiveState, ReadersOfTheRunningState) {
    const auto running = live(R"({"atMs":1,"silence":{"askOpenForMs":4},"runningAgents":3,"askingAgent":"planner"})");
    const auto many = live(R"({"atMs":1,"silence":{},"runningAgents":1000})");
    const auto settled = live(R"({"atMs":1,"settled":true,"silence":{"askOpenForMs":4},"runningAgents":3,"askingAgent":"planner"})");
    const auto no_ask = live(R"({"atMs":1,"silence":{},"askingAgent":"planner"})");
    const auto control = live(R"({"atMs":1,"silence":{"askOpenForMs":4},"askingAgent":"plan\u001bner"})");
    EXPECT_EQ(asking_agent(control), std::nullopt);
    EXPECT_TRUE(has_running_agents(running));
    EXPECT_FALSE(has_running_agents(many));
    EXPECT_FALSE(has_running_agents(settled));
    EXPECT_FALSE(has_running_agents(std::nullopt));
    EXPECT_EQ(asking_agent(running), "planner");
    EXPECT_EQ(asking_agent(settled), std::nullopt);
    EXPECT_EQ(asking_agent(no_ask), std::nullopt);
    EXPECT_EQ(turn_live_phase(false, running), "starting");
    EXPECT_EQ(turn_live_phase(true, std::nullopt), "running");
    EXPECT_EQ(turn_live_phase(true, running), "running");
    EXPECT_EQ(turn_live_phase(true, settled), "settled");
}

TEST(LiveState, SessionExitCodeIsTakenOnce) {
    test::TempDir dir;
    struct Case {
        std::string text;
        std::optional<std::int64_t> code;
    };
    const Case cases[] = {{R"({"code": -1})", -1}, {R"({"code": 1.5})", std::nullopt}, {R"({"code": "1"})", std::nullopt},
                          {R"({"code": 9223372036854775808})", std::nullopt}, {"nope", std::nullopt}};
    for (const auto& c : cases) {
        const fs::path path = dir.path() / "exit.json";
        test::write_file(path, c.text);
        EXPECT_EQ(take_session_exit_code(path), c.code) << c.text;
        EXPECT_FALSE(fs::exists(path)) << c.text;
    }
    EXPECT_GT(unix_time_ms(), 1700000000000u);
}

TEST(ExitRecords, ReasonOnlyForAnEndWorthReporting) {
    using K = ProcessEnd::Kind;
    struct Case {
        std::string_view name;
        ExitReasonContext context;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"killed by signal 9", {.end = {K::signalled, 9}}, "signal_9"},
        {"exit 0", {.end = {K::exited, 0}}, std::nullopt},
        {"ended on request", {.end = {K::exited, 0x40010004}}, std::nullopt},
        {"exit 3 with an error text", {.end = {K::exited, 3}, .last_error = "boom"}, "boom"},
        {"exit 3 with an empty error text", {.end = {K::exited, 3}, .last_error = ""}, "exit_3"},
        {"unknown end", {.end = {K::unknown, 0}}, "status_unknown"},
        {"already reported", {.already_reported = true, .end = {K::signalled, 9}}, std::nullopt},
        {"program exiting", {.app_exiting = true, .end = {K::exited, 1}}, std::nullopt},
        {"quiet end", {.quiet_end = true, .end = {K::exited, 1}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(coordinator_exit_reason(c.context), c.reason) << c.name;
    EXPECT_EQ(coordinator_exit_record("signal_9", {K::signalled, 9}, "awaiting", std::nullopt).dump(),
              R"({"exitCode":null,"operationId":null,"phase":"awaiting","reason":"signal_9"})");
    EXPECT_EQ(coordinator_exit_record("exit_2", {K::exited, 2}, "request_write", "op-1").dump(),
              R"({"exitCode":2,"operationId":"op-1","phase":"request_write","reason":"exit_2"})");
    EXPECT_EQ(coordinator_exit_record("x", {K::exited, 2}, "p", "").find("operationId")->is_null(), true);
    EXPECT_EQ(step_failure_payload({.tool = "edit_script", .count = 2, .code = "write_failed", .file_kind = "script"}).dump(),
              R"({"code":"write_failed","count":2,"detail":"edit_script","fileKind":"script","tool":"edit_script"})");
}

std::string journal(std::string_view owner, std::string_view rollback = "", std::string_view top = "") {
    std::string body = R"({"schemaVersion":"s","operationId":"op","chatId":"c","ownerUid":)" + std::string(owner) +
                       R"(,"processGroupId":7,"processStartIdentity":"123","executablePath":"/n","jobRoot":"/j",)"
                       R"("jobRootDevice":1,"jobRootInode":2,"jobRootMode":448)" + std::string(rollback) + "}";
    return R"({"body":)" + body + R"(,"recoveryMac":"m")" + std::string(top) + "}";
}

TEST(OperationProcessJournal, ReadsStrictly) {
    struct Case {
        std::string_view name;
        std::string text;
        std::string expected;  // the canonical form, or the error
    };
    const std::string canonical_body =
        R"({"chatId":"c","executablePath":"/n","jobRoot":"/j","jobRootDevice":1,"jobRootInode":2,"jobRootMode":448,)"
        R"("operationId":"op","ownerUid":4294967295,"processGroupId":7,"processStartIdentity":"123",)";
    const Case cases[] = {
        {"no rollback", journal("4294967295"),
         R"({"body":)" + canonical_body + R"("rollback":null,"schemaVersion":"s"},"recoveryMac":"m"})"},
        {"rollback null", journal("4294967295", R"(,"rollback":null)"),
         R"({"body":)" + canonical_body + R"("rollback":null,"schemaVersion":"s"},"recoveryMac":"m"})"},
        {"rollback without created paths",
         journal("4294967295", R"(,"rollback":{"projectRoot":"/p","projectRootDevice":1,"projectRootInode":2,"files":[]})"),
         R"({"body":)" + canonical_body +
             R"("rollback":{"createdPaths":[],"files":[],"projectRoot":"/p","projectRootDevice":1,"projectRootInode":2,"restoreUnbuiltProject":null},"schemaVersion":"s"},"recoveryMac":"m"})"},
        {"owner past 32 bits", journal("4294967296"),
         "invalid value: integer `4294967296`, expected u32 at line 1 column 82"},
        {"an extra member", journal("1", "", R"(,"x":1)"),
         "unknown field `x`, expected `body` or `recoveryMac` at line 1 column 234"},
        {"a misspelt key", journal("1", R"(,"rolback":null)"),
         "unknown field `rolback`, expected one of `schemaVersion`, `operationId`, `chatId`, `ownerUid`, "
         "`processGroupId`, `processStartIdentity`, `executablePath`, `jobRoot`, `jobRootDevice`, `jobRootInode`, "
         "`jobRootMode`, `rollback` at line 1 column 221"},
        {"a body of too few values", R"({"body":["s","op"],"recoveryMac":"m"})",
         "invalid length 2, expected struct OperationProcessBody with 12 elements at line 1 column 18"},
    };
    for (const auto& c : cases) {
        auto read = read_operation_process_journal(c.text);
        EXPECT_EQ(read ? codec::to_json(*read).dump() : read.error(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zembrook::director
