// The response reader over sequences of lines: each case gives the lines of a
// turn's output, the events they give and how the response finishes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "director/protocol/response_reader.hpp"
#include "local_models/prompt_progress.hpp"
#include "support/child_process.hpp"

namespace zembrook::director {
namespace {

using Line = CoordinatorLine;

// An envelope of chat "c" and operation "o" with the given sequence number.
std::string env(std::string_view kind, std::uint64_t seq, std::string_view body = "") {
    std::string line = R"({"v":1,"t":")" + std::string(kind) + R"(","chatId":"c","operationId":"o","seq":)" +
                       std::to_string(seq);
    if (!body.empty()) line += "," + std::string(body);
    return line + "}";
}

std::string result_body() {
    return R"("result":{"ok":true,"threadId":"t","assistantText":"Hi","processProof":{"reapedPids":[],"ownedPids":[]}})";
}

std::string tool(std::uint64_t seq, std::string_view status, std::string_view more = "") {
    std::string body = R"("callId":"call-1","tool":"edit_script","status":")" + std::string(status) + "\"";
    if (!more.empty()) body += "," + std::string(more);
    return env("tool", seq, body);
}

std::string describe(const CoordinatorTurnEvent& event) {
    struct Visitor {
        std::string operator()(const DeltaEvent& e) const { return "delta " + std::to_string(e.m) + " " + e.text; }
        std::string operator()(const ToolEvent& e) const {
            const auto& c = e.call;
            std::string out = "tool " + c.call_id + " " + c.tool + " " +
                              (c.status == ToolCallStatus::running ? "running"
                               : c.status == ToolCallStatus::done  ? "done"
                                                                   : "failed");
            if (c.output) out += " output=" + *c.output;
            if (c.discard_code) out += " discard=" + *c.discard_code;
            if (c.usage_share) out += " share=" + c.usage_share->of + ":" + std::to_string(c.usage_share->tenths);
            return out;
        }
        std::string operator()(const AskEvent& e) const {
            return "ask " + e.request_id + " " + std::to_string(e.questions.size());
        }
        std::string operator()(const ThreadEvent& e) const { return "thread " + e.thread_id; }
        std::string operator()(const StallEvent& e) const {
            return "stall " + std::to_string(e.after_ms) + " " + e.silence.dump();
        }
        std::string operator()(const LimitsEvent& e) const {
            return "limits " + e.ai + " " + e.status.value_or("-") + " " + std::to_string(e.windows.size());
        }
        std::string operator()(const FactEvent& e) const { return "fact " + e.fact + " " + e.value; }
    };
    return std::visit(Visitor{}, event);
}

struct Outcome {
    std::vector<std::string> events;
    std::string finish;  // the result text, or "error " and the error
};

Outcome run(const std::vector<Line>& lines) {
    auto reader = create_coordinator_response_reader("c", "o");
    Outcome out;
    for (const auto& line : lines)
        if (auto event = read_coordinator_line(reader, line)) out.events.push_back(describe(*event));
    auto finished = finish_coordinator_response(std::move(reader));
    out.finish = finished ? *finished : "error " + finished.error();
    return out;
}

std::vector<Line> complete(const std::vector<std::string>& texts) {
    std::vector<Line> lines;
    for (const auto& t : texts) lines.push_back({Line::Kind::complete, t});
    return lines;
}

const std::string kResultText = R"({"assistantText":"Hi","ok":true,"processProof":{"ownedPids":[],"reapedPids":[]},"threadId":"t"})";

// A text nested `depth` arrays deep inside the result object's key "x".
std::string nested(std::size_t depth) {
    return env("result", 1, R"("result":{"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
}

struct ReaderCase {
    std::string_view name;
    std::vector<std::string> lines;
    std::vector<std::string> events;
    std::string finish;
};

std::vector<ReaderCase> reader_cases() {
    const std::string long_label(401, 'a');
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += std::string(i ? "," : "") + R"({"key":"k","question":"q"})";
    return {
        {"a whole turn", {env("delta", 1, R"("text":"Hi")"), env("result", 2, result_body())}, {"delta 0 Hi"}, kResultText},
        {"first envelope must carry 1", {env("delta", 2, R"("text":"Hi")")}, {},
         "error local_director_response_envelope_sequence_invalid"},
        {"a repeated sequence number", {env("delta", 1, R"("text":"a")"), env("delta", 1, R"("text":"b")")},
         {"delta 0 a"}, "error local_director_response_envelope_sequence_invalid"},
        {"another operation, and nothing after it is kept",
         {R"({"v":1,"t":"delta","chatId":"c","operationId":"x","seq":1,"text":"Hi"})", env("result", 1, result_body())},
         {}, "error local_director_response_envelope_operation_mismatch"},
        {"another chat", {R"({"v":1,"t":"delta","chatId":"C","operationId":"o","seq":1,"text":"Hi"})"}, {},
         "error local_director_response_envelope_operation_mismatch"},
        {"version 1.0", {R"({"v":1.0,"t":"delta"})"}, {}, "error local_director_response_envelope_version_unsupported"},
        {"version as text", {R"({"v":"1","t":"delta"})"}, {}, "error local_director_response_envelope_version_unsupported"},
        {"version 2", {R"({"v":2,"t":"delta"})"}, {}, "error local_director_response_envelope_version_unsupported"},
        {"no version", {R"({"t":"delta"})"}, {}, "error local_director_response_envelope_version_unsupported"},
        {"version null", {R"({"v":null,"t":"delta"})"}, {}, "error local_director_response_envelope_version_unsupported"},
        {"kind in other letter case", {R"({"v":1,"t":"Delta"})"}, {}, "error local_director_response_envelope_invalid:type"},
        {"no kind", {R"({"v":1})"}, {}, "error local_director_response_envelope_invalid:type"},
        {"kind given twice", {R"({"v":1,"t":"delta","t":"delta"})"}, {},
         "error local_director_response_invalid:duplicate field `t` at line 1 column 22"},
        {"kind not a text", {R"({"v":1,"t":5})"}, {},
         "error local_director_response_invalid:invalid type: integer `5`, expected a string at line 1 column 12"},
        {"not JSON", {"hello"}, {}, "error local_director_response_invalid:expected value at line 1 column 1"},
        {"an empty line", {""}, {}, "error local_director_response_invalid:EOF while parsing a value at line 1 column 0"},
        {"text after the object", {env("delta", 1, R"("text":"Hi")") + " x"}, {},
         "error local_director_response_invalid:trailing characters at line 1 column 72"},
        {"bytes that are not UTF-8", {env("delta", 1, "\"text\":\"\xff\"")}, {},
         "error local_director_response_invalid:invalid unicode code point at line 1 column 68"},
        {"tool without callId", {env("tool", 1, R"("tool":"x","status":"done")")}, {},
         "error local_director_response_envelope_invalid:tool:missing_callId"},
        {"tool with an extra key", {tool(1, "done", R"("note":1)")}, {},
         "error local_director_response_envelope_invalid:tool:unknown_note"},
        {"tool with a key over 40 bytes", {tool(1, "done", "\"" + std::string(41, 'k') + "\":1")}, {},
         "error local_director_response_envelope_invalid:tool:data"},
        {"sequence as text", {R"({"v":1,"t":"tool","chatId":"c","operationId":"o","seq":"1"})"}, {},
         "error local_director_response_envelope_invalid:tool:invalid_type"},
        {"sequence past 64 bits", {R"({"v":1,"t":"delta","chatId":"c","operationId":"o","seq":18446744073709551616,"text":"a"})"},
         {}, "error local_director_response_envelope_invalid:delta:invalid_type"},
        {"status given twice", {tool(1, "done", R"("status":"done")")}, {},
         "error local_director_response_envelope_invalid:tool:duplicate_status"},
        {"message number null", {env("delta", 1, R"("text":"a","m":null)")}, {},
         "error local_director_response_envelope_invalid:delta:invalid_type"},
        {"version given twice is the probe's refusal", {R"({"v":1,"t":"delta","chatId":"c","operationId":"o","seq":1,"text":"a","v":1})"},
         {}, "error local_director_response_invalid:duplicate field `v` at line 1 column 72"},
        {"sequence given twice", {R"({"v":1,"t":"delta","chatId":"c","operationId":"o","seq":1,"text":"a","seq":1})"},
         {}, "error local_director_response_envelope_invalid:delta:duplicate_seq"},
        {"running tool with output", {tool(1, "running", R"("output":"x")")}, {},
         "error local_director_response_envelope_invalid:tool:step_while_running"},
        {"done tool with output", {tool(1, "done", R"("output":"x")")}, {"tool call-1 edit_script done output=x"}, ""},
        {"unknown status", {tool(1, "paused")}, {}, "error local_director_response_envelope_invalid:tool:status"},
        {"tool name not a snake word", {env("tool", 1, R"("callId":"a","tool":"Edit","status":"done")")}, {},
         "error local_director_response_envelope_invalid:tool:tool"},
        {"call id with a slash", {env("tool", 1, R"("callId":"a/b","tool":"x","status":"done")")}, {},
         "error local_director_response_envelope_invalid:tool:call_id"},
        {"control character in detail", {tool(1, "done", R"("detail":"a\u0001b")")}, {},
         "error local_director_response_envelope_invalid:tool:detail"},
        {"tab and line feed in detail", {tool(1, "done", R"("detail":"a\tb\nc")")}, {"tool call-1 edit_script done"}, ""},
        {"C1 control in output", {tool(1, "done", R"("output":"a\u0085")")}, {},
         "error local_director_response_envelope_invalid:tool:output"},
        {"output over 8192 bytes", {tool(1, "done", "\"output\":\"" + std::string(8193, 'a') + "\"")}, {},
         "error local_director_response_envelope_invalid:tool:output"},
        {"run errors counted without a first", {tool(1, "failed", R"("runErrors":{"count":3})")}, {},
         "error local_director_response_envelope_invalid:tool:run_errors"},
        {"run errors with a blank first", {tool(1, "failed", R"("runErrors":{"count":1,"first":"  "})")}, {},
         "error local_director_response_envelope_invalid:tool:run_errors"},
        {"run errors with a line feed", {tool(1, "failed", R"("runErrors":{"count":1,"first":"a\nb"})")}, {},
         "error local_director_response_envelope_invalid:tool:run_errors"},
        {"run errors without count", {tool(1, "failed", R"("runErrors":{"first":"a"})")}, {},
         "error local_director_response_envelope_invalid:tool:missing_count"},
        {"agent of another kind", {tool(1, "done", R"("agent":{"kind":"robot"})")}, {},
         "error local_director_response_envelope_invalid:tool:agent"},
        {"agent steps negative", {tool(1, "done", R"("agent":{"steps":-1})")}, {},
         "error local_director_response_envelope_invalid:tool:invalid_value"},
        {"failed call keeps its discard code", {tool(1, "failed", R"("discardUnrecorded":"kept_files")")},
         {"tool call-1 edit_script failed discard=kept_files"}, ""},
        {"done call drops its discard code", {tool(1, "done", R"("discardUnrecorded":"kept_files")")},
         {"tool call-1 edit_script done"}, ""},
        {"usage share rounds 12.345 to 123 tenths", {tool(1, "done", R"("usageShare":{"percent":12.345,"of":"plan"})")},
         {"tool call-1 edit_script done share=plan:123"}, ""},
        {"usage share rounds halves away from zero", {tool(1, "done", R"("usageShare":{"percent":0.25,"of":"demo"})")},
         {"tool call-1 edit_script done share=demo:3"}, ""},
        {"usage share of a failed call", {tool(1, "failed", R"("usageShare":{"percent":12.345,"of":"plan"})")}, {},
         "error local_director_response_envelope_invalid:tool:usage_share"},
        {"usage share over 100", {tool(1, "done", R"("usageShare":{"percent":100.5,"of":"plan"})")}, {},
         "error local_director_response_envelope_invalid:tool:usage_share"},
        {"ask with an integer id", {env("ask", 1, R"("requestId":-7,"questions":[{"key":"k","question":"q"}])")},
         {"ask -7 1"}, ""},
        {"ask with nine questions", {env("ask", 1, R"("requestId":"r","questions":[)" + nine + "]")}, {},
         "error local_director_response_envelope_invalid:ask:questions"},
        {"ask with a long option label",
         {env("ask", 1, R"("requestId":"r","questions":[{"key":"k","question":"q","options":[{"label":")" + long_label +
                            R"(","description":""}]}])")},
         {}, "error local_director_response_envelope_invalid:ask:questions"},
        {"ask id a fraction", {env("ask", 1, R"("requestId":7.5,"questions":[])")}, {},
         "error local_director_response_envelope_invalid:ask:data"},
        {"ask option with a hint", {env("ask", 1, R"("requestId":"r","questions":[{"key":"k","question":"q","options":[{"label":"a","description":"b","hint":1}]}])")},
         {}, "error local_director_response_envelope_invalid:ask:unknown_hint"},
        {"ask options null", {env("ask", 1, R"("requestId":"r","questions":[{"key":"k","question":"q","options":null}])")},
         {}, "error local_director_response_envelope_invalid:ask:invalid_type"},
        {"empty delta", {env("delta", 1, R"("text":"")")}, {}, "error local_director_response_envelope_invalid:delta:text_length"},
        {"a refused value leaves the sequence alone", {env("delta", 1, R"("text":"")"), env("delta", 1, R"("text":"a")")},
         {}, "error local_director_response_envelope_invalid:delta:text_length"},
        {"blank fact dropped, its number taken",
         {env("fact", 1, R"("fact":"window","value":"   ")"), env("delta", 2, R"("text":"a")")}, {"delta 0 a"},
         "error local_director_response_incomplete"},
        {"fact of another word dropped", {env("fact", 1, R"("fact":"colour","value":"red")")}, {},
         "error local_director_response_incomplete"},
        {"fact trimmed", {env("fact", 1, R"("fact":"release","value":" 1.0 ")")}, {"fact release 1.0"},
         "error local_director_response_incomplete"},
        {"thread id with a slash", {env("thread", 1, R"("threadId":"a/b")")}, {},
         "error local_director_response_envelope_invalid:thread:thread_id"},
        {"thread id with a space", {env("thread", 1, R"("threadId":"a b")")}, {},
         "error local_director_response_envelope_invalid:thread:thread_id"},
        {"result null", {env("result", 1, R"("result":null)")}, {},
         "error local_director_response_envelope_invalid:result:not_object"},
        {"result without its value", {env("result", 1)}, {}, "error local_director_response_envelope_invalid:result:missing_result"},
        {"a line after the result, even an empty one", {env("result", 1, result_body()), ""}, {},
         "error local_director_response_envelope_trailing"},
        {"a key twice inside the result keeps the later value",
         {env("result", 1, R"("result":{"a":1,"a":2})")}, {}, R"({"a":2})"},
        {"deltas and no result", {env("delta", 1, R"("text":"a")"), env("delta", 2, R"("text":"b","m":1)")},
         {"delta 0 a", "delta 1 b"}, "error local_director_response_incomplete"},
        {"the first error stays", {env("delta", 2, R"("text":"a")"), env("result", 1, result_body())}, {},
         "error local_director_response_envelope_sequence_invalid"},
        {"stall with a word holding a space dropped, its number taken",
         {env("stall", 1, R"("afterMs":5,"silence":{"activeItemTool":"run shell"})"), env("delta", 2, R"("text":"a")")},
         {"delta 0 a"}, "error local_director_response_incomplete"},
        {"stall passes the given keys only", {env("stall", 1, R"("afterMs":5,"silence":{"silentForMs":5000})")},
         {R"(stall 5 {"silentForMs":5000})"}, "error local_director_response_incomplete"},
        {"stall without silence", {env("stall", 1, R"("afterMs":5)")}, {},
         "error local_director_response_envelope_invalid:stall:missing_silence"},
        {"silence with an extra key", {env("stall", 1, R"("afterMs":5,"silence":{"x":1})")}, {},
         "error local_director_response_envelope_invalid:stall:unknown_x"},
        {"limits of an empty window list dropped",
         {env("limits", 1, R"("ai":"claude","windows":[])"), env("delta", 2, R"("text":"a")")}, {"delta 0 a"},
         "error local_director_response_incomplete"},
        {"limits window with limiting alone dropped", {env("limits", 1, R"("ai":"claude","windows":[{"limiting":true}])")},
         {}, "error local_director_response_incomplete"},
        {"limits window with a blank scope dropped",
         {env("limits", 1, R"("ai":"claude","windows":[{"scope":" ","resetsAt":5,"limiting":true}])")}, {},
         "error local_director_response_incomplete"},
        {"limits with an integer percent", {env("limits", 1, R"("ai":"claude","windows":[{"usedPercent":12,"limiting":false}])")},
         {"limits claude - 1"}, "error local_director_response_incomplete"},
        {"limits without windows", {env("limits", 1, R"("ai":"claude")")}, {},
         "error local_director_response_envelope_invalid:limits:missing_windows"},
        {"limits of another provider dropped", {env("limits", 1, R"("ai":"gemini","windows":[{"resetsAt":5,"limiting":true}])")},
         {}, "error local_director_response_incomplete"},
        {"nesting of 127 levels reads", {nested(125)}, {}, R"({"x":)" + std::string(125, '[') + std::string(125, ']') + "}"},
        {"nesting of 128 levels refused", {nested(126)}, {},
         "error local_director_response_invalid:recursion limit exceeded at line 1 column 199"},
    };
}

TEST(CoordinatorResponseReader, LineSequencesGiveTheirEventsAndOutcome) {
    for (const auto& c : reader_cases()) {
        const Outcome out = run(complete(c.lines));
        EXPECT_EQ(out.events, c.events) << c.name;
        if (!c.finish.empty()) EXPECT_EQ(out.finish, c.finish) << c.name;
        else EXPECT_EQ(out.finish, "error local_director_response_incomplete") << c.name;
    }
}

TEST(CoordinatorResponseReader, LineLimitAndUnfinishedOutput) {
    std::string exact = env("delta", 1, R"("text":"a")");
    exact.append(kCoordinatorLineLimit - exact.size(), ' ');
    ASSERT_EQ(exact.size(), 1048576u);
    EXPECT_EQ(run({{Line::Kind::complete, exact}}).events, std::vector<std::string>{"delta 0 a"});
    const std::string over = exact + " ";
    EXPECT_EQ(run({{Line::Kind::complete, over}}).finish, "error local_director_response_envelope_oversize");
    EXPECT_EQ(run({{Line::Kind::too_long, {}}}).finish, "error local_director_response_envelope_oversize");
    const std::string first = env("delta", 1, R"("text":"a")");
    EXPECT_EQ(run({{Line::Kind::complete, first}, {Line::Kind::unterminated, {}}}).finish,
              "error local_director_response_invalid:unterminated_line");
}

TEST(CoordinatorResponseReader, ToolCallCarriesItsCheckedFields) {
    auto reader = create_coordinator_response_reader("c", "o");
    const std::string line = tool(
        1, "done",
        R"("code":"ok","detail":"","output":"","diff":"+a","exitCode":-1,"parentCallId":"p.1","runErrors":{"count":2,"first":"boom"},)"
        R"("agent":{"kind":"command","role":"","task":"build","background":true,"steps":4})");
    auto event = read_coordinator_line(reader, {Line::Kind::complete, line});
    ASSERT_TRUE(event && std::holds_alternative<ToolEvent>(*event));
    CoordinatorToolCall expected{.call_id = "call-1", .tool = "edit_script", .status = ToolCallStatus::done};
    expected.code = "ok";
    expected.parent_call_id = "p.1";
    expected.diff = "+a";  // the empty detail and output count as not given
    expected.exit_code = -1;
    expected.run_errors = CoordinatorToolRunErrors{2, "boom"};
    expected.agent = CoordinatorToolAgent{.is_command = true, .task = "build", .steps = 4, .background = true};
    EXPECT_EQ(std::get<ToolEvent>(*event).call, expected);
}

TEST(CoordinatorResponseReader, ProgressReplacesTheKeptPromptProgress) {
    auto reader = create_coordinator_response_reader("chat-p", "o");
    auto line = [](std::uint64_t seq, std::string_view body) {
        return R"({"v":1,"t":"progress","chatId":"chat-p","operationId":"o","seq":)" + std::to_string(seq) + "," +
               std::string(body) + "}";
    };
    const std::string over = line(1, R"("processed":150,"total":100)");
    const std::string none = line(2, R"("processed":5,"total":0)");
    EXPECT_FALSE(read_coordinator_line(reader, {Line::Kind::complete, over}));
    EXPECT_EQ(local_models::read_prompt_progress("chat-p"), (local_models::PromptProgress{100, 100}));
    EXPECT_FALSE(read_coordinator_line(reader, {Line::Kind::complete, none}));
    EXPECT_EQ(local_models::read_prompt_progress("chat-p"), (local_models::PromptProgress{100, 100}));
    EXPECT_EQ(local_models::read_prompt_progress("other"), std::nullopt);
    EXPECT_EQ(reader.last_seq, 2u);
}

TEST(CoordinatorResponseReader, AskQuestionsRenderWithSortedKeysAndNulls) {
    std::vector<CoordinatorAskQuestionEnvelope> questions{
        {.key = "speed", .question = "How fast?", .header = "Speed", .options = {{"Slow", "Easy"}}, .detail = {}}};
    EXPECT_EQ(render_ask_questions(questions).dump(),
              R"([{"detail":null,"header":"Speed","key":"speed","options":[{"description":"Easy","label":"Slow"}],"question":"How fast?"}])");
}

std::vector<std::string> example_lines(std::string_view name) {
    std::ifstream in(test::fakes_dir() + "/coordinator/examples/" + std::string(name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CoordinatorResponseReader, ReadsTheStandInsExampleTurnInOrder) {
    const auto lines = example_lines("turn-stream.jsonl");
    ASSERT_FALSE(lines.empty());
    auto reader = create_coordinator_response_reader("chat-1", "op-1");
    std::vector<std::string> events;
    for (const auto& line : lines)
        if (auto event = read_coordinator_line(reader, {Line::Kind::complete, line})) events.push_back(describe(*event));
    EXPECT_EQ(events, (std::vector<std::string>{
                          "thread thread-7f3a.1",
                          "delta 0 Adding a jump.",
                          "tool call-1 edit_script running",
                          "tool call-1 edit_script done share=plan:123",
                          R"(stall 30000 {"lastItemTool":"shell/run-1.sh","silentForMs":30000})",
                          "limits chatgpt warning 1",
                          "fact window 1280x720",
                          "ask -7 1",
                          "delta 1 Done.",
                      }));
    EXPECT_EQ(local_models::read_prompt_progress("chat-1"), (local_models::PromptProgress{100, 100}));
    auto result = finish_coordinator_response(std::move(reader));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result,
              R"({"assistantMessages":["Adding a jump.","Done."],"assistantText":"Adding a jump.\nDone.","ok":true,)"
              R"("processProof":{"ownedPids":[],"reapedPids":[4242]},"threadId":"thread-7f3a.1"})");
}

}  // namespace
}  // namespace zembrook::director
