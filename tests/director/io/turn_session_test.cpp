#include "director/io/turn_session.hpp"

#include <gtest/gtest.h>

#include "chats/session_chat_store.hpp"
#include "director/io/own_ai_usage.hpp"
#include "director/process/supervisor_state.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::director {
namespace {

struct ChatFixture {
    test::TempDir dir;
    sql::Connection db = open_local_state_db(dir / "local.sqlite3").value();
    ChatStoreSessionWrites store{db};
    CoordinatorSession session;

    ChatFixture() {
        EXPECT_TRUE(db.exec("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) "
                            "VALUES('chat-1','t','/g','1:2','2026-01-01T00:00:00+00:00','2026-01-01T00:00:00+00:00')"));
        session.store = &store;
        session.db = &db;
        session.chat_id = "chat-1";
        session.turn.operation_id = "op-1";
    }
    std::vector<std::pair<std::string, std::string>> messages() {
        std::vector<std::pair<std::string, std::string>> out;
        auto statement = db.prepare("SELECT role, content FROM messages WHERE chat_id='chat-1' ORDER BY rowid").value();
        while (statement.step().value()) out.emplace_back(statement.column_text(0), statement.column_text(1));
        return out;
    }
};

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST(SessionWritesTest, CancelledTurnsWriteNothingAndFailedWritesDoNotStopLaterOnes) {
    ChatFixture f;
    EXPECT_EQ(append_session_assistant_message(f.session.turn, f.store, "chat-1", "  \n ").error(),
              "message_content_invalid");
    auto id = append_session_system_message(f.session.turn, f.store, "chat-1", " step ");
    ASSERT_TRUE(id) << id.error();
    // Ids of every message's form: "msg_" and a version-4 UUID.
    EXPECT_TRUE(id->starts_with("msg_") && id->size() == 40) << *id;
    auto user = append_session_assistant_message(f.session.turn, f.store, "chat-1", "reply");
    ASSERT_TRUE(user);
    EXPECT_EQ(rewrite_session_system_message(f.session.turn, f.store, "chat-1", *user, "x").error(), "message_not_found");
    EXPECT_TRUE(rewrite_session_system_message(f.session.turn, f.store, "chat-1", *id, "step 2"));
    EXPECT_EQ(save_session_thread_id(f.session.turn, f.store, "chat-1", "bad id").error(), "app_server_thread_id_invalid");
    EXPECT_TRUE(save_session_thread_id(f.session.turn, f.store, "chat-1", "thread-1"));
    EXPECT_EQ(sql::query_text(f.db, "SELECT app_server_thread_id FROM chats WHERE id='chat-1'").value(), "thread-1");

    f.session.turn.cancel();
    EXPECT_EQ(append_session_system_message(f.session.turn, f.store, "chat-1", "late").error(), "local_director_cancelled");
    EXPECT_EQ(save_session_thread_id(f.session.turn, f.store, "chat-1", "thread-2").error(), "local_director_cancelled");
    EXPECT_EQ(f.messages(), (Rows{{"system", "step 2"}, {"assistant", "reply"}}));
}

TEST(TurnSessionTest, StreamedTextIsStoredPerMessageAndAnOversizeOneReportedAfterTheOthers) {
    ChatFixture f;
    append_streamed_text(f.session, "Hello", 0);
    append_streamed_text(f.session, "   ", 5);
    ASSERT_EQ(f.session.streamed.size(), 2u);
    auto now = std::chrono::steady_clock::now();
    EXPECT_TRUE(persist_streamed_messages(f.session, now));
    EXPECT_TRUE(f.session.streamed[1].dirty);  // blank stays dirty, unwritten
    append_streamed_text(f.session, " world", 0);
    append_streamed_text(f.session, "second", 1);
    append_streamed_text(f.session, std::string(200001, 'z'), 7);
    EXPECT_EQ(persist_streamed_messages(f.session, now).error(), "local_director_assistant_text_oversize");
    EXPECT_EQ(f.messages(), (Rows{{"assistant", "Hello world"}, {"assistant", "second"}}));
    EXPECT_EQ(f.session.change_counter, 3u);
    EXPECT_TRUE(f.session.first_text_seen);
}

TEST(TurnSessionTest, AnAskKeepsOneMessageAndTheHookRunsOnce) {
    ChatFixture f;
    int hooked = 0;
    f.session.ask_hook = [&] { ++hooked; };
    AskEvent ask{"7", {}};
    ask.questions.resize(1);
    ask.questions[0].key = "k";
    ask.questions[0].question = "First?";
    store_director_ask(f.session, ask);
    ask.questions[0].question = "Second?";
    store_director_ask(f.session, ask);
    auto rows = f.messages();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "system");
    EXPECT_TRUE(rows[0].second.starts_with(R"(ZEMBROOK_ASK:{"questions":[{"detail":null,"header":null,"key":"k",)"));
    EXPECT_NE(rows[0].second.find("Second?"), std::string::npos);
    EXPECT_EQ(hooked, 1);
}

TEST(TurnSessionTest, UsageMerge) {
    auto window = [](std::optional<std::uint32_t> minutes, std::optional<std::string> scope, std::uint64_t resets) {
        CoordinatorOwnAiUsageWindow w;
        w.minutes = minutes;
        w.scope = std::move(scope);
        w.used_percent = 10;
        w.resets_at = resets;
        return w;
    };
    const std::uint64_t now_ms = 1000000000;  // now_s 1000000
    codec::Json stored = codec::Json::Object{};
    stored["windows"] = codec::Json(codec::Json::Array{usage_window_json(window(300, std::nullopt, 2000000)),
                                                       usage_window_json(window(10080, "week", 2000000)),
                                                       usage_window_json(window(60, "hour", 1000000))});
    struct Case {
        std::string ai;
        std::vector<CoordinatorOwnAiUsageWindow> fresh;
        std::vector<std::string> scopes;  // of the merged windows, "-" for none
    } cases[] = {
        {"claude", {window(300, std::nullopt, 3000000)}, {"-", "week"}},
        {"chatgpt", {window(300, std::nullopt, 3000000)}, {"-", "week"}},
        {"chatgpt", {}, {"-", "week"}},
        {"other", {}, {}},
    };
    for (const auto& c : cases) {
        codec::Json merged = merge_own_ai_usage(c.ai, std::nullopt, c.fresh, stored, now_ms);
        std::vector<std::string> scopes;
        for (const auto& w : *merged.find("windows")->as_array()) {
            const std::string* scope = w.find("scope")->as_string();
            scopes.push_back(scope ? *scope : "-");
        }
        EXPECT_EQ(scopes, c.scopes) << c.ai << " " << c.fresh.size();
        EXPECT_EQ(merged.find("reportedAtMs")->as_u64(), now_ms);
    }
    ChatFixture f;
    EXPECT_EQ(save_own_ai_usage(f.db, "other", stored).error(), "own_ai_usage_ai_invalid");
    ASSERT_TRUE(save_own_ai_usage(f.db, "claude", stored));
    ASSERT_TRUE(save_own_ai_usage(f.db, "claude", codec::Json::Object{}));
    EXPECT_EQ(load_own_ai_usage(f.db, "claude").value(), codec::Json(codec::Json::Object{}));
    ASSERT_TRUE(f.db.exec("UPDATE settings SET value='[]' WHERE key='own_ai_usage_claude'"));
    EXPECT_EQ(load_own_ai_usage(f.db, "claude").value(), std::nullopt);
}

TEST(TurnSessionTest, ToolLineageKeepsAtMost8192CallsAnOperation) {
    for (int i = 0; i < 8192; ++i) record_tool_call_parent("op-lineage", "c" + std::to_string(i), std::nullopt, std::nullopt);
    record_tool_call_parent("op-lineage", "c8192", std::nullopt, std::nullopt);
    record_tool_call_parent("op-lineage", "c1", "c0", "reviewer");
    auto lineage = tool_call_lineage("op-lineage").value();
    EXPECT_EQ(lineage.parents.size(), 8192u);
    EXPECT_FALSE(lineage.parents.contains("c8192"));
    EXPECT_EQ(lineage.parents.at("c1"), "c0");
    EXPECT_EQ(lineage.roles.at("c1"), "reviewer");
}

TEST(TurnLeaseTest, LapseReasonsInOrderAndTheAnnotation) {
    auto state = std::make_shared<SupervisorState>();
    state->bound_account = "acct";
    TurnLease lease{"acct", state, 0};
    EXPECT_FALSE(check_turn_lease(lease, 3));
    struct Case {
        std::function<void()> change;
        std::string reason;
    } cases[] = {
        {[&] { state->bound_account = "other"; }, "account_binding_changed"},
        {[&] { state->epoch = 1; }, "lifecycle_epoch_changed"},
        {[&] { state->lifecycle = LifecycleState::exiting; }, "lifecycle_closed"},
        {[&] { lease.active->store(false); }, "lease_released"},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(lease_lapse_reason(lease), c.reason);
    }
    auto failure = check_turn_lease(lease, 7);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, "local_director_cancelled");
    EXPECT_EQ(failure->checkpoint, 7);

    lease.active->store(true);
    std::optional<std::string> text = "local_director_unavailable";
    annotate_app_cancellation(text, lease);
    EXPECT_EQ(text, "local_director_unavailable:app_cancelled_lifecycle_closed_by_exit");

    state->lifecycle = LifecycleState::open;
    state->epoch = 0;
    state->bound_account = "acct";
    auto hold = take_publication_hold(lease);
    ASSERT_TRUE(hold);
    EXPECT_EQ(state->publication_holds, 1u);
    hold->release();
    hold->release();
    EXPECT_EQ(state->publication_holds, 0u);
    state->lifecycle = LifecycleState::closed;
    EXPECT_EQ(take_publication_hold(lease).error(), "local_director_cancelled");
}

}  // namespace
}  // namespace zembrook::director
