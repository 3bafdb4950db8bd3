// The pieces of the coordinator's envelopes read or written on their own,
// the failure line's word sets, and the director's small answers.

#include "director/coordinator_pieces.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codec/json.hpp"
#include "codec/turn_answers.hpp"
#include "director/director_answers.hpp"
#include "director/failure_codes.hpp"

namespace zembrook {
namespace {

using codec::Json;

struct Case {
    std::string in;
    std::string out;  // the value tree's text, or "error: " and the reader's text
};

template <class T>
std::string tree_or_error(std::string_view text) {
    auto r = codec::read<T>(text);
    return r ? codec::to_json(*r).dump() : "error: " + r.error();
}

TEST(CoordinatorOwnAiUsageWindow, ReadsLeniantlyAndIsStoredInByteOrder) {
    const Case cases[] = {
        {R"({"limiting":false})", R"({"limiting":false,"minutes":null,"resetsAt":null,"scope":null,"usedPercent":null})"},
        {R"({"minutes":300,"scope":"5h","usedPercent":42.5,"resetsAt":1767225600,"limiting":true,"extra":[1,{}]})",
         R"({"limiting":true,"minutes":300,"resetsAt":1767225600,"scope":"5h","usedPercent":42.5})"},
        {R"({"minutes":null,"scope":null,"usedPercent":100,"resetsAt":null,"limiting":false})",
         R"({"limiting":false,"minutes":null,"resetsAt":null,"scope":null,"usedPercent":100.0})"},
        {R"([10080,"week",null,null,false])",
         R"({"limiting":false,"minutes":10080,"resetsAt":null,"scope":"week","usedPercent":null})"},
        {R"({"minutes":1})", "error: missing field `limiting` at line 1 column 13"},
        {R"({"limiting":true,"limiting":false})", "error: duplicate field `limiting` at line 1 column 27"},
        {R"({"minutes":4294967296,"limiting":true})",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"usedPercent":"50","limiting":true})",
         "error: invalid type: string \"50\", expected f64 at line 1 column 19"},
        {R"({"limiting":1})", "error: invalid type: integer `1`, expected a boolean at line 1 column 13"},
        {R"([1,"s",2.0,3])", "error: invalid length 4, expected struct CoordinatorOwnAiUsageWindow with 5 elements at line 1 column 13"},
        {R"("w")", "error: invalid type: string \"w\", expected struct CoordinatorOwnAiUsageWindow at line 1 column 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree_or_error<CoordinatorOwnAiUsageWindow>(c.in), c.out) << c.in;
    CoordinatorOwnAiUsageWindow window{60, "hour", 12.0, 9, false};
    EXPECT_EQ(codec::write(window), R"({"minutes":60,"scope":"hour","usedPercent":12.0,"resetsAt":9,"limiting":false})");
}

TEST(CoordinatorAskRequestId, KeepsATextOrASignedIntegerAndRefusesTheRest) {
    const Case cases[] = {
        {"7", "7"},
        {R"("7")", R"("7")"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"},
        {R"("")", R"("")"},
        {"7.5", "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 3"},
        {"-1.0", "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 4"},
        {"1e2", "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 3"},
        {"9223372036854775808",
         "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 19"},
        {"18446744073709551615",
         "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 20"},
        {"null", "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 4"},
        {"true", "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 4"},
        {"[1]", "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 3"},
        {R"({"id":1})", "error: data did not match any variant of untagged enum CoordinatorAskRequestId at line 1 column 8"},
        {"[", "error: EOF while parsing a list at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree_or_error<CoordinatorAskRequestId>(c.in), c.out) << c.in;
    // A number stays a number and a text a text, in both writers and when the
    // page hands it back as a command argument.
    EXPECT_EQ(codec::write(CoordinatorAskRequestId{std::int64_t{7}}), "7");
    EXPECT_EQ(codec::write(CoordinatorAskRequestId{std::string("7")}), R"("7")");
    EXPECT_EQ(codec::read_value<CoordinatorAskRequestId>(Json(7))->value, (std::variant<std::string, std::int64_t>{7}));
    EXPECT_EQ(codec::read_value<CoordinatorAskRequestId>(Json(7.0)).error(),
              "data did not match any variant of untagged enum CoordinatorAskRequestId");
}

TEST(CoordinatorFailureWords, ReadExactlyAsTextsOrOneKeyObjects) {
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>(R"("close")"), R"("close")");
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>(R"( {"close":null} )"), R"("close")");
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>(R"({"close":1})"),
              "error: invalid type: integer `1`, expected unit at line 1 column 10");
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>(R"({"close":null,"x":null})"),
              "error: expected value at line 1 column 13");
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>(R"({"close":null)"),
              "error: EOF while parsing an object at line 1 column 13");
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>(R"("Close")"),
              "error: unknown variant `Close`, expected `preserve` or `close` at line 1 column 7");
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>("2"), "error: expected value at line 1 column 1");
    EXPECT_EQ(tree_or_error<CoordinatorLifecycleDisposition>(""), "error: EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(tree_or_error<CoordinatorFailureEvent>(R"("turn_failed")"),
              "error: unknown variant `turn_failed`, expected `local_desktop_director_turn_failed` at line 1 column 13");
    EXPECT_EQ(tree_or_error<CoordinatorFailureEvent>(R"("local_desktop_director_turn_failed")"),
              R"("local_desktop_director_turn_failed")");
    // The one-key object counts against the nesting limit like any object.
    std::string deep = std::string(128, '[') + R"({"close":null})" + std::string(128, ']');
    EXPECT_EQ(codec::read<std::vector<std::vector<Json>>>(deep).error().substr(0, 25), "recursion limit exceeded ");
}

TEST(DirectorFailureCode, MatchesTheClosedListExactly) {
    EXPECT_EQ(kDirectorFailureCodeCount, 49u);
    EXPECT_EQ(match_director_failure_code("local_director_rate_limited").value(), DirectorFailureCode::rate_limited);
    EXPECT_EQ(match_director_failure_code("local_director_model_unavailable").value(),
              DirectorFailureCode::model_unavailable);
    EXPECT_EQ(director_failure_code_text(DirectorFailureCode::turn_timed_out), "local_director_turn_timed_out");
    // Every word reads back as its own code.
    for (std::size_t i = 0; i < kDirectorFailureCodeCount; ++i) {
        auto code = codec::kDescription<DirectorFailureCode>.values[i];
        EXPECT_EQ(match_director_failure_code(director_failure_code_text(code)).value(), code);
    }
    auto upper = match_director_failure_code("LOCAL_DIRECTOR_OFFLINE");
    ASSERT_FALSE(upper.has_value());
    EXPECT_TRUE(upper.error().starts_with("unknown variant `LOCAL_DIRECTOR_OFFLINE`, expected one of "
                                          "`local_director_rate_limited`, `local_director_usage_limit_reached`, "))
        << upper.error();
    EXPECT_TRUE(upper.error().ends_with("`local_director_claude_code_invalid_request`, `local_director_model_unavailable`"))
        << upper.error();
    EXPECT_EQ(tree_or_error<DirectorFailureCode>(R"({"local_director_offline":null})"), R"("local_director_offline")");
}

TEST(CoordinatorMcpConnector, WritesFourTextsAndTheRepositoryOnlyWhenThereIsOne) {
    EXPECT_EQ(codec::write(CoordinatorMcpConnector{"linear", "Linear", "https://mcp.example/sse", "tok"}),
              R"({"id":"linear","name":"Linear","url":"https://mcp.example/sse","credential":"tok"})");
    EXPECT_EQ(codec::write(CoordinatorMcpConnector{"github", "GitHub", "https://g/mcp", "t\"k", "octo/game"}),
              R"({"id":"github","name":"GitHub","url":"https://g/mcp","credential":"t\"k","repository":"octo/game"})");
}

TEST(DirectorProcessProof, ReadsBothFormsAndNamesTheFirstMissingList) {
    const Case cases[] = {
        {R"({"reapedPids":[],"ownedPids":[]})", R"({"ownedPids":[],"reapedPids":[]})"},
        {R"({"ownedPids":[4294967295],"reapedPids":[1,2]})", R"({"ownedPids":[4294967295],"reapedPids":[1,2]})"},
        {"[[3],[]]", R"({"ownedPids":[],"reapedPids":[3]})"},
        {"{}", "error: missing field `reapedPids` at line 1 column 2"},
        {R"({"reapedPids":[]})", "error: missing field `ownedPids` at line 1 column 17"},
        {R"({"x":1,"reapedPids":[]})", "error: unknown field `x`, expected `reapedPids` or `ownedPids` at line 1 column 4"},
        {R"({"reapedPids":[4294967296],"ownedPids":[]})",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 25"},
        {R"({"reapedPids":[],"reapedPids":[],"ownedPids":[]})", "error: duplicate field `reapedPids` at line 1 column 29"},
        {"[[]]", "error: invalid length 1, expected struct DirectorProcessProof with 2 elements at line 1 column 4"},
        {"null", "error: invalid type: null, expected struct DirectorProcessProof at line 1 column 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree_or_error<codec::DirectorProcessProof>(c.in), c.out) << c.in;
}

TEST(DirectorCancelAnswer, WritesTheOperationThenItsState) {
    EXPECT_EQ(codec::write(DirectorCancelAnswer{"op-1", DirectorCancelState::cancelled}),
              R"({"operationId":"op-1","state":"cancelled"})");
    EXPECT_EQ(codec::write(DirectorCancelAnswer{"op-2", DirectorCancelState::pending}),
              R"({"operationId":"op-2","state":"pending"})");
}

}  // namespace
}  // namespace zembrook
