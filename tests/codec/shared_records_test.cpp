// The shared records: their readers' refusals and their writers' exact output.

#include <gtest/gtest.h>

#include <string>

#include "codec/account_answers.hpp"
#include "codec/asset_answers.hpp"
#include "codec/command_requests.hpp"
#include "codec/dock_ask.hpp"
#include "codec/json.hpp"
#include "codec/turn_answers.hpp"
#include "codec/web_play_records.hpp"

namespace zembrook::codec {
namespace {

// Read from a value tree, as command arguments are; "" when it reads.
template <class T>
std::string value_error(std::string_view text) {
    auto r = read_value<T>(Json::parse(text).value());
    return r ? std::string() : r.error();
}

template <class T>
std::string round_trip(std::string_view text) {
    auto r = read_value<T>(Json::parse(text).value());
    return r ? write(*r) : "error: " + r.error();
}

TEST(DockAsk, WritesBackWhatWasAskedInItsFixedShape) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {R"({"sessionId":"s1"})", R"({"sessionId":"s1","show":false,"turn":null})"},
        {R"({"sessionId":"s1","show":true,"turn":null,"context":null,"draft":null})",
         R"({"sessionId":"s1","show":true,"turn":null})"},
        {R"({"sessionId":"s","turn":{"message":"hi"}})",
         R"({"sessionId":"s","show":false,"turn":{"message":"hi","attachments":[],"turnKind":null,"videoRun":null}})"},
        {R"({"sessionId":"s","context":{"b":[1,{"d":2,"c":3}],"a":2.5},"draft":"d","run":[1]})",
         R"({"sessionId":"s","show":false,"turn":null,"context":{"a":2.5,"b":[1,{"c":3,"d":2}]},"draft":"d","run":[1]})"},
        {R"({"sessionId":"s","turn":{"message":"m","turnKind":"build","videoRun":{"projectFolder":"/g","kind":"reel"}}})",
         R"({"sessionId":"s","show":false,"turn":{"message":"m","attachments":[],"turnKind":"build","videoRun":{"projectFolder":"/g","kind":"reel"}}})"},
        {R"(["s",true,null,null,"d",null])", R"({"sessionId":"s","show":true,"turn":null,"draft":"d"})"},
        {R"({"show":true})", "error: missing field `sessionId`"},
        {R"({"sessionId":"s","turn":{"message":"m","turnKind":"Ask"}})",
         "error: unknown variant `Ask`, expected `ask` or `build`"},
        {R"({"sessionId":"s","turn":{"message":"m","turnKind":{"ask":null}}})",
         R"({"sessionId":"s","show":false,"turn":{"message":"m","attachments":[],"turnKind":"ask","videoRun":null}})"},
        {R"({"sessionId":"s","turn":{"message":"m","videoRun":{"projectFolder":"/g"}}})", "error: missing field `kind`"},
        {R"({"sessionId":"s","turn":{"message":"m","attachments":"a.png"}})",
         "error: invalid type: string \"a.png\", expected a sequence"},
        {R"("s")", "error: invalid type: string \"s\", expected struct DockAsk"},
        {R"(["s",true,null])", "error: invalid length 3, expected struct DockAsk with 6 elements"},
        {R"({"sessionId":"s","turn":["m",[]]})", "error: invalid length 2, expected struct DockAskTurn with 4 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<DockAsk>(c.in), c.out) << c.in;
    std::vector<DockAsk> none;
    EXPECT_EQ(write(none), "[]");
}

TEST(CommandRequests, ReadTheEnumerationsAndRecordsThePageBuilds) {
    EXPECT_EQ(read_value<UpdateCheckSource>(Json("while_open")).value(), UpdateCheckSource::while_open);
    EXPECT_EQ(value_error<UpdateCheckSource>(R"("While_open")"),
              "unknown variant `While_open`, expected one of `launch`, `foreground`, `while_open`, `menu`, `card`, "
              "`required`");
    EXPECT_EQ(value_error<UpdateCheckSource>("2"), "invalid type: integer `2`, expected string or map");
    EXPECT_EQ(read_value<UpdateTrigger>(*Json::parse(R"({"dock":null})")).value(), UpdateTrigger::dock);
    EXPECT_EQ(value_error<UpdateTrigger>(R"({"dock":null,"button":null})"),
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(value_error<AppWindowScreen>(R"("Home")"), "unknown variant `Home`, expected one of `ship`, `chat`, `home`");

    auto plugin = read_value<PluginInstallRequest>(
        *Json::parse(R"({"publisher":"p","slug":"s","name":"n","version":"1","releaseId":7})"));
    ASSERT_TRUE(plugin.has_value()) << plugin.error();
    EXPECT_EQ(plugin->sha256, "");
    EXPECT_EQ(plugin->license, std::nullopt);
    EXPECT_TRUE(plugin->addons.empty());
    EXPECT_FALSE(plugin->anyway);
    struct Case {
        std::string in;
        std::string error;
    };
    const Case refusals[] = {
        {R"({"publisher":"p","slug":"s","name":"n","version":"1"})", "missing field `releaseId`"},
        {R"({"publisher":"p","slug":"s","name":"n","version":"1","releaseId":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"publisher":"p","slug":"s","name":"n","version":"1","releaseId":1,"addons":[{"name":"x"}]})",
         "missing field `folder`"},
        {R"(["p","s","n","1",7,""])", "invalid length 6, expected struct PluginInstallRequest with 9 elements"},
        {R"(["p","s","n","1",7,"",null])", ""},
        {R"(["p","s","n","1",7,"",null,[],true])", ""},
        {R"(["p","s","n","1",7,"",null,[],true,1])", "invalid length 10, expected fewer elements in array"},
    };
    for (const auto& c : refusals) EXPECT_EQ(value_error<PluginInstallRequest>(c.in), c.error) << c.in;
    EXPECT_EQ(value_error<TemplateCreateRequest>(
                  R"({"id":"i","name":"n","version":"v","sha256":"h","archivePath":"a","worldKind":"2d","extra":1})"),
              "");
    EXPECT_EQ(value_error<TemplateCreateRequest>(R"({"id":"i","name":"n","version":"v","sha256":"h","worldKind":"2d"})"),
              "missing field `archivePath`");
}

TEST(RecordNames, ArrayTextsCountFieldsInTheSingularForOne) {
    EXPECT_EQ(value_error<TabRunLine>("[]"), "invalid length 0, expected struct TabRunLine with 1 element");
    EXPECT_EQ(value_error<DockAskVideoRun>("[]"), "invalid length 0, expected struct DockAskVideoRun with 2 elements");
    EXPECT_EQ(value_error<TabRunLine>("5"), "invalid type: integer `5`, expected struct TabRunLine");
}

TEST(WebPlayRecords, TabRunEndAndLine) {
    EXPECT_EQ(read_value<TabRunEnd>(*Json::parse(R"({"reason":"exit"})"))->code, std::nullopt);
    EXPECT_EQ(read_value<TabRunEnd>(*Json::parse(R"({"reason":"exit","code":-9})"))->code, -9);
    EXPECT_EQ(read_value<TabRunEnd>(*Json::parse(R"(["exit"])"))->code, std::nullopt);
    EXPECT_EQ(value_error<TabRunEnd>(R"({"reason":"x","code":1.5})"), "invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(value_error<TabRunEnd>(R"({"reason":"x","code":9223372036854775808})"),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(read<TabRunEnd>(R"({"reason":"x","reason":"y"})").error(), "duplicate field `reason` at line 1 column 22");
    EXPECT_EQ(value_error<TabRunEnd>(R"(["x",1,2])"), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(value_error<TabRunLine>(R"({"text":"a","extra":true})"), "");
    EXPECT_EQ(value_error<TabRunLine>(R"({"other":"a"})"), "missing field `text`");
}

TEST(WebPlayRecords, EditorMessageKindsAndManifestKeysMatchExactly) {
    EXPECT_EQ(read_editor_message_kind("hello").value(), 0u);
    EXPECT_EQ(read_editor_message_kind("pageMessage").value(), 29u);
    EXPECT_EQ(read_editor_message_kind("debuggerHold").value(), 21u);
    auto unknown = read_editor_message_kind("Hello");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(unknown.error().starts_with("unknown variant `Hello`, expected one of `hello`, `gamePanel`, "));
    EXPECT_TRUE(unknown.error().ends_with("`openShip`, `pageMessage`"));
    EXPECT_EQ(read_play_pack_manifest_key("entry").value(), 4u);
    EXPECT_EQ(read_play_pack_manifest_key("Entry").error(),
              "unknown field `Entry`, expected one of `schemaVersion`, `title`, `createdAt`, `mainScene`, `entry`");
}

TEST(AccountAnswers, KeysAppearAsEachRecordSays) {
    EXPECT_EQ(write(GitHubStatusAnswer{}), R"({"connected":false})");
    EXPECT_EQ(write(GitHubStatusAnswer{true, GitHubAccount{"octo", 5, std::nullopt, "https://a/x.png"}}),
              R"({"connected":true,"account":{"login":"octo","id":5,"name":null,"avatarUrl":"https://a/x.png"}})");
    EXPECT_EQ(write(GitHubConnectPoll::pending(5)), R"({"state":"pending","interval":5})");
    EXPECT_EQ(write(GitHubConnectPoll::expired()), R"({"state":"expired"})");
    EXPECT_EQ(write(GitHubConnectPoll::connected(GitHubAccount{"o", 1, "O", std::nullopt})),
              R"({"state":"connected","account":{"login":"o","id":1,"name":"O","avatarUrl":null}})");
    EXPECT_EQ(write(GitHubCollaboratorsAnswer{{GitHubPerson{"a"}, GitHubPerson{"b", "u", 9}}, true}),
              R"({"people":[{"login":"a"},{"login":"b","avatarUrl":"u","invitationId":9}],"canManage":true})");
    EXPECT_EQ(write(GitHubDeviceCodeAnswer{"AB-CD", "https://github.com/login/device", 5, 900}),
              R"({"userCode":"AB-CD","verificationUri":"https://github.com/login/device","interval":5,"expiresIn":900})");
    EXPECT_EQ(write(GitHubStateAnswer{GitRemote{"origin", "git@x"}, std::nullopt, 1, 2, 3}),
              R"({"remote":{"name":"origin","url":"git@x"},"githubRemote":null,"lfsBytes":1,"lfsCheckoutBytes":2,"lfsFreeBytes":3})");
    ConflictSidesAnswer sides{"a.gd", ConflictSide{false, 0}, ConflictSide{true, 3, "abc"},
                              ConflictOrigin{std::nullopt, "c1", "s1"}, ConflictOrigin{"main", "c2", "s2"}};
    EXPECT_EQ(write(sides),
              R"({"path":"a.gd","ours":{"present":false,"bytes":0},"theirs":{"present":true,"bytes":3,"text":"abc"},)"
              R"("oursOrigin":{"commit":"c1","subject":"s1"},"theirsOrigin":{"name":"main","commit":"c2","subject":"s2"}})");
    EXPECT_EQ(write(FileDiffAnswer{false, "d", true, 10, std::nullopt}),
              R"({"binary":false,"text":"d","truncated":true,"oldBytes":10,"newBytes":null})");
    EXPECT_EQ(write(SyncAnswer{1, 2, true, false, "main", std::nullopt}),
              R"({"ahead":1,"behind":2,"upstream":true,"merging":false,"branch":"main"})");
    EXPECT_EQ(write(BrowserSignInReturn{"signedIn"}), R"({"outcome":"signedIn"})");
    EXPECT_EQ(write(AccountSignInPhase::awaiting_browser("a1", std::nullopt, "https://x")),
              R"({"phase":"awaitingBrowser","attemptId":"a1","authorizeUrl":"https://x"})");
    EXPECT_EQ(write(AccountSignInPhase::failed("a1", "account_sign_in_timed_out", std::nullopt)),
              R"({"phase":"failed","attemptId":"a1","failureCode":"account_sign_in_timed_out"})");
    EXPECT_EQ(write(AccountSignInPhase::signed_in("a1")), R"({"phase":"signedIn","attemptId":"a1"})");
    EXPECT_EQ(write(SignInCancelAnswer{"a1", SignInCancelDisposition::already_settled}),
              R"({"attemptId":"a1","disposition":"alreadySettled"})");
}

TEST(AccountAnswers, GitHubRemoteMatchesItsAddressIgnoringLetterCase) {
    GitRemote remote{"origin", "git@github.com:O/R.git", "github.com", "O", "R", "https://github.com/O/R"};
    EXPECT_TRUE(match_github_remote(remote, "https://GITHUB.com/o/r").has_value());
    EXPECT_FALSE(match_github_remote(remote, "https://github.com/o/r/").has_value());
    EXPECT_FALSE(match_github_remote(remote, "https://github.com/O/S").has_value());
    remote.html_url.reset();
    EXPECT_FALSE(match_github_remote(remote, "https://github.com/O/R").has_value());
    EXPECT_FALSE(match_github_remote(std::nullopt, "https://github.com/O/R").has_value());
}

TEST(TurnAnswers, ReplyKeepsItsKeyOrderAndLeavesOutWhatIsAbsent) {
    DirectorTurnAnswer answer{"done", "t1"};
    EXPECT_EQ(write(answer),
              R"({"assistantText":"done","threadId":"t1","stageResult":null,"changeReach":null,"nextSteps":null,)"
              R"("playWhenDone":null,"brief":null,"projectFindingsAdded":null,"processProof":{"reapedPids":[],"ownedPids":[]}})");
    answer.scripts_unloadable = std::vector<std::string>{"res://a.gd"};
    answer.project_findings_added = "f";
    answer.video_retry = Json(true);
    answer.process_proof = DirectorProcessProof{{4}, {}};
    EXPECT_EQ(write(answer),
              R"({"assistantText":"done","threadId":"t1","stageResult":null,"changeReach":null,"nextSteps":null,)"
              R"("playWhenDone":null,"brief":null,"projectFindingsAdded":"f","scriptsUnloadable":["res://a.gd"],)"
              R"("videoRetry":true,"processProof":{"reapedPids":[4],"ownedPids":[]}})");
    EXPECT_EQ(to_json(answer.process_proof).dump(), R"({"ownedPids":[],"reapedPids":[4]})");
    EXPECT_EQ(read<DirectorProcessProof>(R"({"reapedPids":[-1],"ownedPids":[]})").error(),
              "invalid value: integer `-1`, expected u32 at line 1 column 17");
    EXPECT_EQ(read<DirectorProcessProof>(R"({"reapedPids":[],"ownedPids":[],"x":1})").error(),
              "unknown field `x`, expected `reapedPids` or `ownedPids` at line 1 column 35");
}

TEST(TurnAnswers, UndoRecordsLeaveOutEmptyLists) {
    Change created{"a.gd", std::nullopt, FileVersion{"h", 3, 9, true}, LineCount{3, 0}};
    EXPECT_EQ(write(created),
              R"({"path":"a.gd","before":null,"after":{"sha256":"h","bytes":3,"modifiedNs":9,"kept":true},)"
              R"("lines":{"added":3,"removed":0}})");
    created.by = {"turn-1"};
    EXPECT_EQ(write(created).find(R"("by":["turn-1"])") != std::string::npos, true);
    EXPECT_EQ(write(TurnFileVersionsAnswer{"x", std::nullopt, {}}), R"({"before":"x","after":null})");
    EXPECT_EQ(write(EditorCloseAnswer{false, "unsaved", {"a.tscn"}}),
              R"({"closed":false,"reason":"unsaved","unsaved":["a.tscn"]})");
    EXPECT_EQ(write(EditorCloseAnswer{true}), R"({"closed":true})");
    EXPECT_EQ(write(ReplyUndoAnswer{{"a"}, {}, {}, {"b"}, std::nullopt}),
              R"({"restored":["a"],"setAside":[],"changedSince":[],"notRestored":["b"],"folder":null})");
    EXPECT_EQ(write(FileRevertAnswer{"a", "/f", true}), R"({"path":"a","folder":"/f","changedSince":true})");
    EXPECT_EQ(write(AgentAttemptRecord{std::nullopt, 2, "/v1", 429, false, 15, std::nullopt}),
              R"({"timestamp":null,"attempt":2,"endpoint":"/v1","httpStatusCode":429,"success":false,"durationMs":15,"errorMessage":null})");
}

TEST(TurnAnswers, ProblemLines) {
    std::vector<Json> problems;
    for (int i = 0; i < 25; ++i) problems.push_back(*Json::parse(R"({"file":"a.gd","line":3,"message":"m"})"));
    auto lines = format_problem_lines(problems);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "a.gd:3: m");
    EXPECT_EQ(lines[20], "and 5 more.");
    struct Case {
        std::string problem;
        std::string line;
    };
    const Case cases[] = {
        {R"({"line":7})", "?:7: "},
        {R"({"file":"b.gd","line":0,"message":"x"})", "b.gd: x"},
        {R"({"file":"b.gd","line":"7","message":"x"})", "b.gd: x"},
        {R"({"file":"b.gd","line":7.0,"message":"x"})", "b.gd: x"},
        {R"({"file":5,"message":["x"]})", "?: "},
    };
    for (const auto& c : cases) EXPECT_EQ(format_problem_lines({*Json::parse(c.problem)}).at(0), c.line) << c.problem;
    std::vector<Json> files{*Json::parse(R"({"file":"a"})"), *Json::parse(R"({"line":1})"), Json("b"),
                            *Json::parse(R"({"file":"a"})")};
    EXPECT_EQ(collect_problem_files(files), (std::vector<std::string>{"a", "a"}));
}

TEST(AssetAnswers, WritersAndThePauseReason) {
    EXPECT_EQ(write(AssetPreviewAnswer{"r1", std::nullopt}), R"({"referenceId":"r1","dataUrl":null})");
    EXPECT_EQ(write(AssetSearchAnswer{}), R"({"items":[],"invalidEntries":0,"incomplete":false})");
    AssetSearchItem item{*Json::parse(R"({"kind":"library","id":"a"})"), "A", "lib/A", 10, AssetAvailability::missing};
    EXPECT_EQ(write(item),
              R"({"reference":{"id":"a","kind":"library"},"displayName":"A","displayPath":"lib/A","byteLength":10,)"
              R"("availability":"missing","unavailableReason":null,"previewAvailable":false,"context":null,"addedAt":null})");
    EXPECT_EQ(write(ClaudeCodeUpdate{"1.0", "1.1"}), R"({"current":"1.0","latest":"1.1"})");
    EXPECT_EQ(write(std::vector<ClaudeModelDefault>{{"opus", std::nullopt, "high"}}),
              R"([{"id":"opus","appliedModel":null,"defaultEffort":"high"}])");
    EXPECT_EQ(write(std::optional<PromptProgress>()), "null");
    EXPECT_EQ(write(std::optional<PromptProgress>(PromptProgress{3, 9})), R"({"processed":3,"total":9})");
    EXPECT_EQ(write(ClaudeCodeRefusal::org_not_allowed), R"("org_not_allowed")");
    EXPECT_EQ(read<DownloadPauseReason>(R"("drive_missing")").value(), DownloadPauseReason::drive_missing);
    EXPECT_EQ(read<DownloadPauseReason>("2").value(), DownloadPauseReason::game_running);
    EXPECT_EQ(write(DownloadPauseReason::network), R"("network")");
    EXPECT_EQ(read<DownloadPauseReason>(R"("paused")").error(),
              "unknown variant `paused`, expected one of `network`, `drive_missing`, `game_running` at line 1 column 8");
    EXPECT_EQ(read<DownloadPauseReason>("3").error(),
              "invalid value: integer `3`, expected variant index 0 <= i < 3 at line 1 column 1");
    EXPECT_EQ(read<DownloadPauseReason>(R"({"network":null})").value(), DownloadPauseReason::network);
    EXPECT_EQ(read<DownloadPauseReason>("true").error(), "invalid type: boolean `true`, expected string or map at line 1 column 4");
}

}  // namespace
}  // namespace zembrook::codec
