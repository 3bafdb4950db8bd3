#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/dispatcher.hpp"
#include "support/test_host.hpp"
#include "support/wait.hpp"

namespace zembrook::ipc::testing {
namespace {

using codec::Json;

enum class DispatchMode { ask, build };
ZEMBROOK_ENUM(DispatchMode, {DispatchMode::ask, "ask"}, {DispatchMode::build, "build"});

struct Pair {
    std::string name;
    std::uint64_t count = 0;
};
ZEMBROOK_RECORD(Pair, required<&R::name>("name"), required<&R::count>("count"));

// Bodies that echo their one argument, one per argument type.
template <class T>
T echo(T value) {
    return value;
}
std::string echo_usize(codec::Usize v) { return std::to_string(v.value); }

// Records the order in which it ran, to show parameters are obtained first.
std::atomic<int> body_runs{0};
Status count_run(std::string, bool) {
    ++body_runs;
    return {};
}
Status needs_state(AppState&, std::string) { return {}; }
Status needs_window(WebviewWindow&) { return {}; }
Result<std::string> fails_plainly() { return fail("some_code: the body's own text"); }
Json throws_inside() { throw std::runtime_error("boom"); }
std::optional<std::string> echo_optional(std::optional<std::string> v) { return v; }

std::latch* gate = nullptr;
bool waits_for_partner() {
    gate->arrive_and_wait();  // needs both calls running at once
    return true;
}

constexpr CommandEntry kTestCommands[] = {
    sync_command<&echo<std::string>>("echo_text", "v"),
    sync_command<&echo<bool>>("echo_boolean", "v"),
    sync_command<&echo<std::uint32_t>>("echo_unsigned32", "v"),
    sync_command<&echo<std::uint64_t>>("echo_unsigned64", "v"),
    sync_command<&echo_usize>("echo_count_usize", "v"),
    sync_command<&echo<std::int64_t>>("echo_signed64", "v"),
    sync_command<&echo<double>>("echo_float64", "v"),
    sync_command<&echo<Json>>("echo_json_value", "v"),
    sync_command<&echo<std::vector<std::string>>>("echo_text_list", "v"),
    sync_command<&echo<std::map<std::string, std::string>>>("echo_text_map", "v"),
    sync_command<&echo<Pair>>("echo_record", "v"),
    sync_command<&echo<DispatchMode>>("echo_variant", "v"),
    sync_command<&echo_optional>("echo_optional", "v"),
    sync_command<&count_run>("count_the_runs", "chatId", "flag"),
    sync_command<&needs_state>("needs_the_state", "chatId"),
    sync_command<&needs_window>("needs_the_window"),
    async_command<&fails_plainly>("fails_plainly"),
    async_command<&throws_inside>("throws_inside"),
    async_command<&count_run>("count_runs_later", "chatId", "flag"),
    async_command<&waits_for_partner>("waits_for_partner"),
};

const CommandTable& test_table() {
    static const std::span<const CommandEntry> families[] = {kTestCommands};
    static const CommandTable table(families);
    return table;
}

struct TypeCase {
    std::string command;
    std::string payload;
    std::string answer;  // JSON answer, or "error: " and the error value
};

// Every JSON kind against every argument type, in the wording the web
// interface matches on.
const TypeCase kTypes[] = {
    {"echo_text", R"({"v":"x"})", R"("x")"},
    {"echo_text", R"({"v":null})", R"(error: "invalid args `v` for command `echo_text`: invalid type: null, expected a string")"},
    {"echo_text", R"({"v":true})", R"(error: "invalid args `v` for command `echo_text`: invalid type: boolean `true`, expected a string")"},
    {"echo_text", R"({"v":5})", R"(error: "invalid args `v` for command `echo_text`: invalid type: integer `5`, expected a string")"},
    {"echo_text", R"({"v":-5})", R"(error: "invalid args `v` for command `echo_text`: invalid type: integer `-5`, expected a string")"},
    {"echo_text", R"({"v":2.5})", R"(error: "invalid args `v` for command `echo_text`: invalid type: floating point `2.5`, expected a string")"},
    {"echo_text", R"({"v":[]})", R"(error: "invalid args `v` for command `echo_text`: invalid type: sequence, expected a string")"},
    {"echo_text", R"({"v":{}})", R"(error: "invalid args `v` for command `echo_text`: invalid type: map, expected a string")"},
    {"echo_boolean", R"({"v":false})", "false"},
    {"echo_boolean", R"({"v":"true"})", R"(error: "invalid args `v` for command `echo_boolean`: invalid type: string \"true\", expected a boolean")"},
    {"echo_unsigned32", R"({"v":4294967295})", "4294967295"},
    {"echo_unsigned32", R"({"v":4294967296})", R"(error: "invalid args `v` for command `echo_unsigned32`: invalid value: integer `4294967296`, expected u32")"},
    {"echo_unsigned64", R"({"v":18446744073709551615})", "18446744073709551615"},
    {"echo_unsigned64", R"({"v":-1})", R"(error: "invalid args `v` for command `echo_unsigned64`: invalid value: integer `-1`, expected u64")"},
    {"echo_unsigned64", R"({"v":2.5})", R"(error: "invalid args `v` for command `echo_unsigned64`: invalid type: floating point `2.5`, expected u64")"},
    {"echo_unsigned64", R"({"v":"1"})", R"(error: "invalid args `v` for command `echo_unsigned64`: invalid type: string \"1\", expected u64")"},
    {"echo_count_usize", R"({"v":7})", R"("7")"},
    {"echo_count_usize", R"({"v":-1})", R"(error: "invalid args `v` for command `echo_count_usize`: invalid value: integer `-1`, expected usize")"},
    {"echo_count_usize", R"({"v":1e3})", R"(error: "invalid args `v` for command `echo_count_usize`: invalid type: floating point `1000.0`, expected usize")"},
    {"echo_signed64", R"({"v":-9223372036854775808})", "-9223372036854775808"},
    {"echo_signed64", R"({"v":9223372036854775808})", R"(error: "invalid args `v` for command `echo_signed64`: invalid value: integer `9223372036854775808`, expected i64")"},
    {"echo_signed64", R"({"v":false})", R"(error: "invalid args `v` for command `echo_signed64`: invalid type: boolean `false`, expected i64")"},
    {"echo_float64", R"({"v":3})", "3.0"},
    {"echo_float64", R"({"v":-2})", "-2.0"},
    {"echo_float64", R"({"v":0.1})", "0.1"},
    {"echo_float64", R"({"v":null})", R"(error: "invalid args `v` for command `echo_float64`: invalid type: null, expected f64")"},
    {"echo_json_value", R"({"v":null})", "null"},
    {"echo_json_value", R"({"v":{"b":[1,2.0],"a":"x"}})", R"({"a":"x","b":[1,2.0]})"},
    {"echo_text_list", R"({"v":["a","b"]})", R"(["a","b"])"},
    {"echo_text_list", R"({"v":"a"})", R"(error: "invalid args `v` for command `echo_text_list`: invalid type: string \"a\", expected a sequence")"},
    {"echo_text_list", R"({"v":["a",1]})", R"(error: "invalid args `v` for command `echo_text_list`: invalid type: integer `1`, expected a string")"},
    {"echo_text_map", R"({"v":{"b":"2","a":"1"}})", R"({"a":"1","b":"2"})"},
    {"echo_text_map", R"({"v":[]})", R"(error: "invalid args `v` for command `echo_text_map`: invalid type: sequence, expected a map")"},
    {"echo_record", R"({"v":{"count":2,"name":"n","extra":1}})", R"({"name":"n","count":2})"},
    {"echo_record", R"({"v":["n",2]})", R"({"name":"n","count":2})"},
    {"echo_record", R"({"v":{"name":"n"}})", R"(error: "invalid args `v` for command `echo_record`: missing field `count`")"},
    {"echo_record", R"({"v":"n"})", R"(error: "invalid args `v` for command `echo_record`: invalid type: string \"n\", expected struct Pair")"},
    {"echo_record", R"({"v":["n"]})", R"(error: "invalid args `v` for command `echo_record`: invalid length 1, expected struct Pair with 2 elements")"},
    {"echo_variant", R"({"v":"build"})", R"("build")"},
    {"echo_variant", R"({"v":{"ask":null}})", R"("ask")"},
    {"echo_variant", R"({"v":"Build"})", R"(error: "invalid args `v` for command `echo_variant`: unknown variant `Build`, expected `ask` or `build`")"},
    {"echo_variant", R"({"v":2})", R"(error: "invalid args `v` for command `echo_variant`: invalid type: integer `2`, expected string or map")"},
    {"echo_optional", R"({"v":"x"})", R"("x")"},
    {"echo_optional", R"({"v":null})", "null"},
    {"echo_optional", R"({})", "null"},
    {"echo_optional", R"({"v":1})", R"(error: "invalid args `v` for command `echo_optional`: invalid type: integer `1`, expected a string")"},
};

TEST(Dispatcher, DecodesEveryJsonKindAgainstEveryArgumentType) {
    Host host;
    for (const auto& c : kTypes) {
        auto call = host.dispatch(test_table(), c.command, c.payload);
        ASSERT_TRUE(call.handled) << c.command;
        EXPECT_EQ(Host::text_of(call), c.answer) << c.command << " " << c.payload;
    }
}

TEST(Dispatcher, ArgumentFailuresUseTheExactTemplatesAndStopBeforeTheBody) {
    Host host;
    struct Case {
        std::string payload;
        std::string answer;
    };
    const Case cases[] = {
        {R"({"flag":true})", R"(error: "invalid args `chatId` for command `count_the_runs`: command count_the_runs missing required key chatId")"},
        {R"({"chatid":"c","flag":true})", R"(error: "invalid args `chatId` for command `count_the_runs`: command count_the_runs missing required key chatId")"},
        {R"({"chatId":null,"flag":true})", R"(error: "invalid args `chatId` for command `count_the_runs`: invalid type: null, expected a string")"},
        {R"({"chatId":"c"})", R"(error: "invalid args `flag` for command `count_the_runs`: command count_the_runs missing required key flag")"},
        {R"([1,2])", R"(error: "invalid args `chatId` for command `count_the_runs`: command count_the_runs missing required key chatId")"},
    };
    body_runs = 0;
    for (const auto& c : cases) {
        auto call = host.dispatch(test_table(), "count_the_runs", c.payload);
        EXPECT_EQ(Host::text_of(call), c.answer) << c.payload;
    }
    EXPECT_EQ(body_runs, 0);
    auto ok = host.dispatch(test_table(), "count_the_runs", R"({"chatId":"c","flag":true,"unasked":[1]})");
    EXPECT_EQ(Host::text_of(ok), "null");
    EXPECT_EQ(body_runs, 1);
}

TEST(Dispatcher, BytesPayloadIsRefusedForTheFirstPayloadArgument) {
    Host host;
    Call c;
    c.handled = test_table().dispatch(make_call("count_the_runs", RawBody{"raw"}, host.webview(), c.answers));
    EXPECT_EQ(Host::text_of(c),
              R"(error: "invalid args `chatId` for command `count_the_runs`: command count_the_runs expected a value )"
              R"(for key chatId but the IPC call used a bytes payload")");
}

TEST(Dispatcher, InjectedParametersFailWithTheirOwnTexts) {
    Host host;
    host.app().manage(nullptr);
    auto no_state = host.dispatch(test_table(), "needs_the_state", "{}");
    EXPECT_EQ(Host::text_of(no_state),
              R"(error: "state not managed for field `state` on command `needs_the_state`. You must call )"
              R"(`.manage()` before using this command")");
    auto not_window = host.dispatch(test_table(), "needs_the_window", "{}", /*window=*/false);
    EXPECT_EQ(Host::text_of(not_window), R"(error: "current webview is not a WebviewWindow")");
    auto window = host.dispatch(test_table(), "needs_the_window", "{}", /*window=*/true);
    EXPECT_EQ(Host::text_of(window), "null");
}

TEST(Dispatcher, AnswersEveryCallExactlyOnce) {
    Host host;
    const char* commands[] = {"echo_text", "fails_plainly", "throws_inside", "count_runs_later", "needs_the_window"};
    for (const char* name : commands) {
        auto call = host.dispatch(test_table(), name, R"({"v":"x","chatId":"c","flag":false})");
        ASSERT_TRUE(call.answers->wait().has_value()) << name;
        // The call's answer function holds the other owners of `answers`:
        // once the dispatcher and its task have let go of it, no second
        // answer can come.
        ASSERT_TRUE(test::wait_until([&] { return call.answers.use_count() == 1; }, std::chrono::seconds(10)))
            << name << ": the call is still held";
        std::lock_guard lock(call.answers->mutex);
        EXPECT_EQ(call.answers->count, 1) << name;
    }
}

TEST(Dispatcher, AsyncCommandsAreAcceptedAtOnceAndAnswerLater) {
    Host host;
    // Bad arguments are only found by the task.
    auto bad = host.dispatch(test_table(), "count_runs_later", "{}");
    EXPECT_TRUE(bad.handled);
    EXPECT_EQ(Host::text_of(bad),
              R"(error: "invalid args `chatId` for command `count_runs_later`: command count_runs_later missing required key chatId")");
    auto failed = host.dispatch(test_table(), "fails_plainly");
    EXPECT_EQ(Host::text_of(failed), R"(error: "some_code: the body's own text")");
    auto thrown = host.dispatch(test_table(), "throws_inside");
    auto text = Host::text_of(thrown);
    EXPECT_TRUE(text.starts_with(R"(error: "command_work_failed:task )")) << text;
    EXPECT_TRUE(text.ends_with(R"( panicked with message \"boom\"")")) << text;
}

TEST(Dispatcher, OverlappingCallsOfOneAsyncCommandRunTogether) {
    Host host;
    std::latch both(2);
    gate = &both;
    auto first = host.dispatch(test_table(), "waits_for_partner");
    auto second = host.dispatch(test_table(), "waits_for_partner");
    EXPECT_EQ(Host::text_of(first), "true");
    EXPECT_EQ(Host::text_of(second), "true");
}

TEST(Dispatcher, FindsOnlyWholeNamesOfTheRightLength) {
    const CommandTable& table = test_table();
    EXPECT_NE(table.find("echo_text"), nullptr);
    EXPECT_NE(table.find("echo_count_usize"), nullptr);
    const std::string misses[] = {"", "echo_te", "echo_tex", "Echo_text", "ECHO_TEXT", "echo_text ", " echo_text",
                                  "echo_textx", std::string("echo_text\0", 10), std::string(36, 'a'),
                                  std::string(38, 'e')};
    for (const auto& name : misses) EXPECT_EQ(table.find(name), nullptr) << "[" << name << "]";
    Host host;
    auto unknown = host.dispatch(table, "echo_texts");
    EXPECT_FALSE(unknown.handled);
    EXPECT_EQ(unknown.answers->count, 0);
    EXPECT_EQ(unknown_command_text("echo_texts"), "Command echo_texts not found");
}

}  // namespace
}  // namespace zembrook::ipc::testing
