// Whole coordinator runs against the staged node and the stand-in
// coordinator: each scenario ends with its exact text, and afterwards no
// member of the coordinator's group is left, the coordinator led its own
// group, saw exactly its four variables, and no descriptor of ours leaked.

#include <dirent.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "chats/session_chat_store.hpp"
#include "codec/json.hpp"
#include "director/io/request_writer.hpp"
#include "director/process/coordinator_group.hpp"
#include "director/process/coordinator_launch.hpp"
#include "director/process/session_loop.hpp"
#include "process/process_group.hpp"
#include "process/stdin_feeder.hpp"
#include "state/local_db.hpp"
#include "telemetry/desktop_events.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::director {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ours only: SQLite keeps a closed connection's handle of a database file
// open while another connection of the process holds a lock on it.
std::size_t open_descriptors() {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec).string().find("local.sqlite3") == std::string::npos) ++count;
    }
    return count;
}

std::string descriptor_list() {
    std::string text;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        text += entry.path().filename().string() + "=" + fs::read_symlink(entry.path(), ec).string() + " ";
    }
    return text;
}

struct TurnOptions {
    std::optional<fs::path> expected_exe;
    std::chrono::milliseconds deadline{20000};
    bool cancel_after_first_message = false;
    bool answer_ask = false;
    std::size_t request_padding = 0;  // spaces in the message, past the pipe's buffer
};

struct TurnRun {
    std::string text;
    pid_t pid = -1;
};

class CoordinatorScenarioTest : public ::testing::Test {
protected:
    test::TempDir support{"zembrook-coordinator"};
    const std::string chat_id = "chat-1";
    const std::string operation_id = "op-1";
    SupervisorState supervisor;
    CoordinatorLimits limits;
    fs::path resources = fs::path(test::stage_dir()) / "lib/Zembrook/vava662";
    fs::path node = resources / "runtime/node/bin/node";
    std::size_t descriptors_before = 0;
    sql::Connection db = open_local_state_db(support / "local.sqlite3").value();

    void SetUp() override {
        process::ignore_broken_pipe_signal();
        limits.request_write_limit = 3s;
        limits.stop_wait = 700ms;
        limits.invalid_line_grace = 1s;
        ASSERT_TRUE(db.exec("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) "
                            "VALUES('chat-1','t','/g','1:2','2026-01-01T00:00:00+00:00','2026-01-01T00:00:00+00:00')"));
        descriptors_before = open_descriptors();
    }

    void scenario(const std::string& name, const std::string& json) {
        test::write_file(support / "fake-coordinator/scenarios" / (name + ".json"), json);
    }
    void startup(const std::string& json) { test::write_file(support / "fake-coordinator/startup.json", json); }
    fs::path run_folder() const { return support / "fake-coordinator/runs" / operation_id; }

    std::optional<std::string> chat_message(std::string_view prefix) {
        auto statement = db.prepare("SELECT content FROM messages WHERE chat_id='chat-1' ORDER BY rowid").value();
        while (statement.step().value()) {
            std::string content = statement.column_text(0);
            if (content.starts_with(prefix)) return content;
        }
        return std::nullopt;
    }

    Result<SharedCoordinatorChild> launch(const TurnOptions& options) {
        const fs::path base = support / "codex-app-server-v1";
        if (auto refused = prepare_session_tree(base, chat_id)) return fail(format_director_failure_code(*refused));
        CoordinatorLaunch launch;
        launch.command.program = node;
        launch.command.args = {(resources / "coordinator/localDesktopCoordinator.mjs").string()};
        EXPECT_TRUE(apply_coordinator_environment(launch.command, support.path()));
        launch.expected_exe = options.expected_exe.value_or(node);
        launch.session_name = chat_id;
        launch.limits = limits;
        return launch_coordinator(supervisor, launch);
    }

    // One turn the way the driver runs it: launch, request, loop; a bad end
    // classified from the coordinator's error output.
    TurnRun run(const std::string& message, const TurnOptions& options = {}) {
        TurnRun outcome;
        auto child = launch(options);
        if (!child) {
            outcome.text = child.error();
            return outcome;
        }
        outcome.pid = (*child)->pid;
        codec::Json request = codec::Json::Object{};
        request["chatId"] = codec::Json(chat_id);
        request["operationId"] = codec::Json(operation_id);
        request["appSupportRootPath"] = codec::Json(support.str());
        request["message"] = codec::Json(message + std::string(options.request_padding, ' '));

        TurnOperationHandle operation{operation_id};
        std::atomic<bool> stop_helper{false};
        std::thread helper([&] {
            if (options.cancel_after_first_message &&
                test::wait_until([&] { return stop_helper || chat_message("").has_value(); }, 20s))
                operation.cancel();
            if (options.answer_ask) {
                sql::Connection reader = open_local_state_db(support / "local.sqlite3").value();
                auto asked = [&] {
                    return sql::query_text(reader, "SELECT id FROM messages WHERE content LIKE 'ZEMBROOK_ASK:%'")
                        .value()
                        .has_value();
                };
                if (test::wait_until([&] { return stop_helper || asked(); }, 20s))
                    test::write_file(run_folder() / "answers" / "q1.json", "{}");
            }
        });
        struct Joined {
            std::thread& t;
            std::atomic<bool>& stop;
            ~Joined() {
                stop = true;
                t.join();
            }
        } joined{helper, stop_helper};

        if (auto written = write_coordinator_request(*child, request.dump(), &operation); !written) {
            outcome.text = settle_session_result(supervisor, outcome.pid, written.error());
            return outcome;
        }
        ChatStoreSessionWrites store(db);
        CoordinatorSession session;
        session.store = &store;
        session.db = &db;
        session.chat_id = chat_id;
        session.turn = operation;

        SessionLoopInput input;
        input.supervisor = &supervisor;
        input.child = *child;
        input.deadline = std::chrono::steady_clock::now() + options.deadline;
        input.operation = operation;
        input.chat_id = chat_id;
        input.operation_id = operation_id;
        input.session = &session;
        input.database_path = support / "local.sqlite3";
        input.support_folder = support.path();
        input.turn_streamed = [](const std::string&) {};
        SessionOutcome ended = run_coordinator_session(std::move(input));
        if (ended.failure) {
            outcome.text = *ended.failure;
        } else if (ended.exit->response && ended.exit->exit_status == 0) {
            outcome.text = "result:" + *ended.exit->response;
        } else if (ended.exit->exit_status != 0) {
            outcome.text = format_director_failure_code(classify_coordinator_end(
                {0, ended.exit->stderr_text.value_or(""), ended.exit->exit_status}, support / "report.json"));
        } else {
            outcome.text = ended.exit->response.error();
        }
        return outcome;
    }

    // Nothing of the run is left, and it ran as it must.
    void expect_clean(const TurnRun& run, bool recorded = true) {
        if (run.pid > 0) {
            auto members = query_coordinator_group(run.pid);
            ASSERT_TRUE(members) << members.error();
            EXPECT_TRUE(members->empty()) << format_member_list(*members);
            if (fs::exists(run_folder() / "grandchild.json")) {
                auto grandchild = codec::Json::parse(test::read_file(run_folder() / "grandchild.json")).value();
                EXPECT_TRUE(process::process_has_ended(static_cast<pid_t>(*grandchild.find("pid")->as_i64())));
            }
        }
        EXPECT_TRUE(supervisor.sessions.empty());
        EXPECT_TRUE(wait_for_queued_product_events(5s));
        if (recorded) {
            auto process = codec::Json::parse(test::read_file(run_folder() / "process.json")).value();
            EXPECT_EQ(process.find("pgid")->as_i64(), process.find("pid")->as_i64());
            EXPECT_EQ(process.find("pid")->as_i64(), run.pid);
            auto env = codec::Json::parse(test::read_file(run_folder() / "env.json")).value();
            std::vector<std::string> names;
            for (const auto& [name, value] : *env.as_object()) names.push_back(name);
            EXPECT_EQ(names, (std::vector<std::string>{"HOME", "NODE_COMPILE_CACHE", "PATH",
                                                       "ZEMBROOK_COORDINATOR_OWNED_PROCESS_GROUP"}));
        }
        EXPECT_TRUE(test::wait_until([&] { return open_descriptors() <= descriptors_before; }, 5s))
            << open_descriptors() << " open, " << descriptors_before << " before: " << descriptor_list();
    }
};

const char* kResult =
    R"(result:{"assistantText":"Hi there","ok":true,"processProof":{"ownedPids":[],"reapedPids":[]},"threadId":"fake-thread-1"})";

TEST_F(CoordinatorScenarioTest, AShortHappyTurnStreamsItsReply) {
    auto run = this->run("hello");
    EXPECT_EQ(run.text,
              R"(result:{"assistantText":"Stand-in reply to: hello","ok":true,"processProof":{"ownedPids":[],"reapedPids":[]},"threadId":"fake-thread-1"})");
    EXPECT_EQ(chat_message(""), "Stand-in reply to: hello");
    expect_clean(run);
}

struct Scenario {
    const char* name;
    std::string steps;
    std::string expected;
    bool prefix_only = false;  // for texts that carry a byte count read so far
    std::chrono::milliseconds deadline{20000};
};

TEST_F(CoordinatorScenarioTest, ScenariosEndWithTheirTextAndLeaveNothing) {
    const std::string delta = R"({"envelope":{"t":"delta","text":"Hi there"}})";
    const std::string result = R"({"envelope":{"t":"result"}})";
    const Scenario cases[] = {
        {"stall", R"({"envelope":{"t":"stall","afterMs":5000,"silence":{"silentForMs":5000}}},)" + delta + "," + result, kResult},
        {"crash", R"({"stderr":"TypeError: boom\n    at run (/x/localDesktopCoordinator.mjs:12:5)\n"},{"exit":1})",
         "local_director_unavailable;diagnostic=unexpected_typeerror;phase=after_coordinator"},
        {"failure_line",
         delta + R"(,{"stderr":"giving up\n"},{"failure":{"code":"local_director_offline","lifecycleDisposition":"preserve"}},{"exit":1})",
         "local_director_offline"},
        {"self_signal", delta + R"(,{"signal":"SIGKILL"})",
         "local_director_unavailable;diagnostic=no_output_signal_9;phase=after_coordinator"},
        {"overlong_line", R"({"longLine":1048577},{"exit":0})", "local_director_response_envelope_oversize"},
        {"stderr_flood", R"({"flood":{"stream":"stderr","bytes":9437184}},{"exit":1})",
         "local_director_stderr_output_oversize:8388609>8388608"},
        {"stdout_flood", R"({"flood":{"stream":"stdout","bytes":9437184,"envelopes":true}},{"hang":true})",
         "local_director_stdout_output_oversize:", true},
        {"no_final_line_feed", delta + R"(,{"stdout":"{\"v\":1"},{"exit":0})",
         "local_director_response_invalid:unterminated_line"},
        {"invalid_line_then_hang", R"({"stdout":"not json\n"},{"hang":true})",
         ";diagnostic=stream_line_invalid;phase=streaming", true},
        {"hang_past_deadline", R"({"hang":true})", "local_director_coordinator_timeout", false, 1500ms},
        {"grandchild_ignoring_term",
         R"({"grandchild":{"ignoreTerm":true}},)" + delta + "," + result, kResult},
        {"ignores_term_and_hangs", R"({"ignoreTerm":true},{"hang":true})", "local_director_coordinator_timeout", false,
         1500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(run_folder());
        scenario(c.name, std::string(R"({"steps":[)") + c.steps + "]}");
        TurnOptions options;
        options.deadline = c.deadline;
        auto run = this->run(std::string("[[fake:") + c.name + "]]", options);
        if (c.prefix_only) {
            EXPECT_TRUE(run.text.starts_with(c.expected) || run.text.ends_with(c.expected)) << run.text;
        } else {
            EXPECT_EQ(run.text, c.expected);
        }
        expect_clean(run);
        ASSERT_TRUE(db.exec("DELETE FROM messages"));
    }
}

TEST_F(CoordinatorScenarioTest, AnAskIsStoredAndTheTurnGoesOnOnceAnswered) {
    scenario("ask", R"({"steps":[{"envelope":{"t":"ask","requestId":"q1","questions":[{"key":"k","question":"Which?"}]}},)"
                    R"({"waitAsk":"q1"},{"envelope":{"t":"delta","text":"Hi there"}},{"envelope":{"t":"result"}}]})");
    TurnOptions options;
    options.answer_ask = true;
    auto run = this->run("[[fake:ask]]", options);
    EXPECT_EQ(run.text, kResult);
    EXPECT_TRUE(chat_message("ZEMBROOK_ASK:"));
    expect_clean(run);
}

TEST_F(CoordinatorScenarioTest, CancellingMidStreamEndsTheTurnAndItsGroup) {
    scenario("stream", R"({"steps":[{"envelope":{"t":"delta","text":"part one"}},{"hang":true}]})");
    TurnOptions options;
    options.cancel_after_first_message = true;
    auto run = this->run("[[fake:stream]]", options);
    EXPECT_EQ(run.text, "local_director_cancelled");
    expect_clean(run);
}

TEST_F(CoordinatorScenarioTest, ACoordinatorThatEndsBeforeItsRequestIsTold) {
    startup(R"({"exit":3})");
    TurnOptions options;
    options.request_padding = 1 << 20;
    auto run = this->run("early", options);
    EXPECT_EQ(run.text, "Broken pipe (os error 32) coordinator=exit_3 stderr=none");
    expect_clean(run, false);
}

TEST_F(CoordinatorScenarioTest, ACoordinatorThatNeverReadsTimesOut) {
    startup(R"({"neverRead":true})");
    limits.request_write_limit = 1s;
    TurnOptions options;
    options.request_padding = 1 << 20;
    auto run = this->run("never", options);
    EXPECT_EQ(run.text,
              "local_director_write_timed_out:the coordinator had not taken its request after 1 s coordinator=running");
    expect_clean(run, false);
}

TEST_F(CoordinatorScenarioTest, AnotherExecutableThanExpectedIsRefusedAndStopped) {
    TurnOptions options;
    options.expected_exe = "/bin/sh";
    auto run = this->run("hello", options);
    EXPECT_EQ(run.text, "local_director_spawned_executable_identity_mismatch");
    expect_clean(run, false);
}

TEST_F(CoordinatorScenarioTest, AChangedStartIdentityIsNeverSignalled) {
    auto child = launch({});
    ASSERT_TRUE(child) << child.error();
    const pid_t pid = (*child)->pid;
    std::string recorded;
    {
        std::lock_guard lock((*child)->mutex);
        recorded = *(*child)->state.start_identity;
        (*child)->state.start_identity = "0:0";
    }
    EXPECT_EQ(stop_coordinator_group(pid, *child).error(), "local_director_start_identity_changed");
    EXPECT_EQ(::kill(pid, 0), 0);  // untouched
    {
        std::lock_guard lock((*child)->mutex);
        (*child)->state.start_identity = recorded;
    }
    EXPECT_TRUE(settle_supervised_session(supervisor, pid));
    child = fail("released");  // the record and its pipes go
    expect_clean({"", pid}, false);
}

TEST_F(CoordinatorScenarioTest, ALinkAtTheAgentHomeFailsBeforeAnythingStarts) {
    fs::create_directories(support / "codex-app-server-v1/sessions/chat-1");
    fs::create_directory_symlink(support / "elsewhere", support / "codex-app-server-v1/sessions/chat-1/codex-home");
    auto run = this->run("hello");
    EXPECT_EQ(run.text,
              "local_director_unavailable;diagnostic=codex_app_server_storage_unsafe_after_codex_app_server_storage_"
              "assert_not_a_private_directory;phase=starting_app_server");
    EXPECT_EQ(run.pid, -1);
    EXPECT_FALSE(fs::exists(run_folder()));
}

}  // namespace
}  // namespace zembrook::director
