// The coordinator's records, read strictly: each case is a text and what it
// reads as (written back compactly) or the exact refusal.

#include <gtest/gtest.h>

#include <string>

#include "director/protocol/coordinator_envelopes.hpp"
#include "director/protocol/coordinator_evidence.hpp"
#include "director/protocol/coordinator_result.hpp"

namespace zembrook::director {
namespace {

template <class T>
std::string outcome(std::string_view text) {
    auto record = codec::read<T>(text);
    return record ? codec::write(*record) : "error " + record.error();
}

struct RecordCase {
    std::string_view name;
    std::string (*read)(std::string_view);
    std::string text;
    std::string expected;
};

constexpr std::string_view kHeader = R"("v":1,"t":"x","chatId":"c","operationId":"o","seq":1)";
std::string with_header(std::string_view body) { return "{" + std::string(kHeader) + "," + std::string(body) + "}"; }

const std::string kProof = R"("processProof":{"reapedPids":[],"ownedPids":[]})";
std::string result(std::string_view more = "") {
    return R"({"ok":true,"threadId":"t","assistantText":"a",)" + kProof + std::string(more) + "}";
}

std::vector<RecordCase> record_cases() {
    return {
        {"delta without m is message 0", outcome<CoordinatorDeltaEnvelope>, with_header(R"("text":"Hi")"),
         with_header(R"("text":"Hi","m":0)")},
        {"delta with an extra key", outcome<CoordinatorDeltaEnvelope>, with_header(R"("text":"Hi","x":1)"),
         "error unknown field `x`, expected one of `v`, `t`, `chatId`, `operationId`, `seq`, `text`, `m` at line 1 column 69"},
        {"delta with m null", outcome<CoordinatorDeltaEnvelope>, with_header(R"("text":"Hi","m":null)"),
         "error invalid type: null, expected u64 at line 1 column 74"},
        {"tool with only its required keys", outcome<CoordinatorToolEnvelope>,
         with_header(R"("callId":"a","tool":"b","status":"done")"), with_header(R"("callId":"a","tool":"b","status":"done")")},
        {"tool with an extra key", outcome<CoordinatorToolEnvelope>,
         with_header(R"("callId":"a","tool":"b","status":"done","note":1)"),
         "error unknown field `note`, expected one of `v`, `t`, `chatId`, `operationId`, `seq`, `callId`, `tool`, "
         "`status`, `code`, `detail`, `reason`, `argument`, `fileKind`, `discardUnrecorded`, `usageShare`, `output`, "
         "`exitCode`, `diff`, `runErrors`, `parentCallId`, `agent` at line 1 column 100"},
        {"tool with exit code -1 and an integer percent", outcome<CoordinatorToolEnvelope>,
         with_header(R"("callId":"a","tool":"b","status":"done","exitCode":-1,"usageShare":{"percent":12,"of":"plan"})"),
         with_header(R"("callId":"a","tool":"b","status":"done","usageShare":{"percent":12.0,"of":"plan"},"exitCode":-1)")},
        {"run errors without count", outcome<CoordinatorToolEnvelope>,
         with_header(R"("callId":"a","tool":"b","status":"done","runErrors":{"first":"x"})"),
         "error missing field `count` at line 1 column 119"},
        {"ask option with a hint", outcome<CoordinatorAskEnvelope>,
         with_header(R"("requestId":"7","questions":[{"key":"k","question":"q","options":[{"label":"a","description":"b","hint":1}]}])"),
         "error unknown field `hint`, expected `label` or `description` at line 1 column 157"},
        {"ask ids keep their form", outcome<CoordinatorAskEnvelope>,
         with_header(R"("requestId":7,"questions":[{"key":"k","question":"q","header":null}])"),
         with_header(R"("requestId":7,"questions":[{"key":"k","question":"q","options":[]}])")},
        {"ask id of neither form", outcome<CoordinatorAskEnvelope>, with_header(R"("requestId":7.5,"questions":[])"),
         "error data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 69"},
        {"stall with an empty silence", outcome<CoordinatorStallEnvelope>, with_header(R"("afterMs":5,"silence":{})"),
         with_header(R"("afterMs":5,"silence":{})")},
        {"silence with an extra key", outcome<CoordinatorSilenceEvidence>, R"({"x":1})",
         "error unknown field `x`, expected one of `notificationCount`, `silentForMs`, `lastNotificationMethod`, "
         "`providerRequests`, `activeItemType`, `activeItemTool`, `activeItemAgeMs`, `lastItemType`, `lastItemTool`, "
         "`askOpenForMs`, `suspendedMs`, `promptReadTokens`, `promptTotalTokens` at line 1 column 4"},
        {"limits without windows", outcome<CoordinatorLimitsEnvelope>, with_header(R"("ai":"claude")"),
         "error missing field `windows` at line 1 column 68"},
        {"result envelope with result null", outcome<CoordinatorResultEnvelope>, with_header(R"("result":null)"),
         with_header(R"("result":null)")},
        {"turn result with its required keys", outcome<CoordinatorResult>, result(),
         R"({"ok":true,"threadId":"t","assistantText":"a","assistantMessages":[],)" + kProof + "}"},
        {"turn result without a proof", outcome<CoordinatorResult>, R"({"ok":true,"threadId":"t","assistantText":"a"})",
         "error missing field `processProof` at line 1 column 46"},
        {"proof with a negative id", outcome<CoordinatorResult>,
         R"({"ok":true,"threadId":"t","assistantText":"a","processProof":{"reapedPids":[],"ownedPids":[-1]}})",
         "error invalid value: integer `-1`, expected u32 at line 1 column 93"},
        {"proof with an id past 32 bits", outcome<CoordinatorResult>,
         R"({"ok":true,"threadId":"t","assistantText":"a","processProof":{"reapedPids":[],"ownedPids":[4294967296]}})",
         "error invalid value: integer `4294967296`, expected u32 at line 1 column 101"},
        {"turn result with an extra key", outcome<CoordinatorResult>, result(R"(,"x":1)"),
         "error unknown field `x`, expected one of `ok`, `threadId`, `assistantText`, `assistantMessages`, "
         "`sessionTitle`, `changeReach`, `codexErrors`, `codexAttempts`, `appServerStart`, `nextSteps`, `note`, `tip`, "
         "`launchStep`, `playWhenDone`, `brief`, `assetActionRewritten`, `assetActionDropped`, `assetModeObserved`, "
         "`assetMode`, `textStreamReconnects`, `contextUsage`, `processProof` at line 1 column 97"},
        {"note of any form, null not given", outcome<CoordinatorResult>, result(R"(,"note":3,"tip":null,"brief":{"a":1,"a":2})"),
         R"({"ok":true,"threadId":"t","assistantText":"a","assistantMessages":[],"note":3,"brief":{"a":2},)" + kProof + "}"},
        {"assistant messages null", outcome<CoordinatorResult>, result(R"(,"assistantMessages":null)"),
         "error invalid type: null, expected a sequence at line 1 column 118"},
        {"context usage without used tokens", outcome<CoordinatorResult>, result(R"(,"contextUsage":{"windowTokens":5})"),
         "error missing field `usedTokens` at line 1 column 127"},
        {"live state of its required keys", outcome<CoordinatorTurnLiveState>, R"({"atMs":5,"silence":{}})",
         R"({"atMs":5,"settled":false,"silence":{}})"},
        {"live state settled null", outcome<CoordinatorTurnLiveState>, R"({"atMs":5,"settled":null,"silence":{}})",
         "error invalid type: null, expected a boolean at line 1 column 24"},
        {"live state connector count past 32 bits", outcome<CoordinatorTurnLiveState>,
         R"({"atMs":5,"silence":{},"connectorToolCalls":{"git":4294967296}})",
         "error invalid value: integer `4294967296`, expected u32 at line 1 column 61"},
        {"live state connector named twice keeps the later count", outcome<CoordinatorTurnLiveState>,
         R"({"atMs":5,"silence":{},"connectorToolCalls":{"git":1,"git":2}})",
         R"({"atMs":5,"settled":false,"silence":{},"connectorToolCalls":{"git":2}})"},
        {"asks without always allowed", outcome<CoordinatorAsksEvidence>,
         R"({"shown":1,"permissions":0,"questions":1,"permissionTools":[],"mostWaiting":1})",
         R"({"shown":1,"permissions":0,"questions":1,"permissionTools":[],"alwaysAllowed":0,"mostWaiting":1})"},
        {"asks without most waiting", outcome<CoordinatorAsksEvidence>,
         R"({"shown":1,"permissions":0,"questions":1,"permissionTools":[]})", "error missing field `mostWaiting` at line 1 column 62"},
        {"failure line of its required keys", outcome<CoordinatorFailureEnvelope>,
         R"({"event":"local_desktop_director_turn_failed","code":"local_director_offline","lifecycleDisposition":"preserve"})",
         R"({"event":"local_desktop_director_turn_failed","code":"local_director_offline","lifecycleDisposition":"preserve"})"},
        {"failure line with a disposition to keep", outcome<CoordinatorFailureEnvelope>,
         R"({"event":"local_desktop_director_turn_failed","code":"local_director_offline","lifecycleDisposition":"keep"})",
         "error unknown variant `keep`, expected `preserve` or `close` at line 1 column 107"},
        {"failure line with a header key", outcome<CoordinatorFailureEnvelope>, R"({"v":1})",
         "error unknown field `v`, expected one of `event`, `code`, `lifecycleDisposition`, `diagnosticCode`, `phase`, "
         "`retryAtUtc`, `refusalText`, `silence` at line 1 column 4"},
        {"failure line with a disposition as an object", outcome<CoordinatorFailureEnvelope>,
         R"({"event":"local_desktop_director_turn_failed","code":"local_director_unavailable","lifecycleDisposition":{"close":null}})",
         R"({"event":"local_desktop_director_turn_failed","code":"local_director_unavailable","lifecycleDisposition":"close"})"},
        {"failure line as an array of its eight values", outcome<CoordinatorFailureEnvelope>,
         R"(["local_desktop_director_turn_failed","local_director_offline","preserve",null,null,null,null,null])",
         R"({"event":"local_desktop_director_turn_failed","code":"local_director_offline","lifecycleDisposition":"preserve"})"},
        {"failure line as a short array", outcome<CoordinatorFailureEnvelope>,
         R"(["local_desktop_director_turn_failed","local_director_offline","preserve"])",
         "error invalid length 3, expected struct CoordinatorFailureEnvelope with 8 elements at line 1 column 74"},
        {"agents as an array", outcome<CoordinatorAgentsEvidence>, "[2,1]", R"({"started":2,"background":1})"},
        {"failure code in capitals", outcome<CoordinatorFailureEnvelope>,
         R"({"event":"local_desktop_director_turn_failed","code":"LOCAL_DIRECTOR_OFFLINE","lifecycleDisposition":"preserve"})",
         "error unknown variant `LOCAL_DIRECTOR_OFFLINE`"},
    };
}

TEST(CoordinatorRecords, ReadStrictlyWithExactRefusals) {
    for (const auto& c : record_cases()) {
        const std::string got = c.read(c.text);
        if (c.expected.ends_with("`LOCAL_DIRECTOR_OFFLINE`")) EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
        else EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(CoordinatorResult, IncompleteUnlessOkWithThreadAndText) {
    auto decoded = [](std::string_view ok, std::string_view thread, std::string_view text) {
        return decode_coordinator_result(R"({"ok":)" + std::string(ok) + R"(,"threadId":")" + std::string(thread) +
                                         R"(","assistantText":")" + std::string(text) + R"(",)" + kProof + "}")
            .value();
    };
    EXPECT_TRUE(is_complete_result(decoded("true", "t", "Hi")));
    EXPECT_FALSE(is_complete_result(decoded("false", "t", "Hi")));
    EXPECT_FALSE(is_complete_result(decoded("true", " \\t", "Hi")));
    EXPECT_FALSE(is_complete_result(decoded("true", "t", "\\n ")));
    EXPECT_EQ(decode_coordinator_result(R"({"ok":true})").error(),
              "local_director_response_invalid:missing field `threadId` at line 1 column 11");
}

}  // namespace
}  // namespace zembrook::director
