// BridgeState's bookkeeping with its real queues standing for connections:
// requests and their answers (late replies on a fake clock), the editor's
// messages, chat page presence and tokens.

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/bridge_state.hpp"
#include "bridge_fixture.hpp"
#include "support/wait.hpp"

namespace zembrook::bridge {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
    std::shared_ptr<std::atomic<Clock::rep>> ticks = std::make_shared<std::atomic<Clock::rep>>(Clock::now().time_since_epoch().count());
    BridgeState::Now now() const {
        return [t = ticks] { return Clock::time_point(Clock::duration(t->load())); };
    }
    void advance(Clock::duration d) { *ticks += d.count(); }
};

struct Fixture {
    explicit Fixture(BridgeLimits limits = {}) {
        host = std::make_shared<testing::TestHost>();
        state = std::make_shared<BridgeState>("tok", 1, host, limits, clock.now());
    }
    // A connected editor whose queue the test reads.
    Outbound connect_editor() {
        auto queue = std::make_shared<OutboundQueue>(1 << 20);
        editor_id = state->next_connection_id();
        (void)state->register_editor(editor_id, queue);
        return queue;
    }
    FakeClock clock;
    std::shared_ptr<testing::TestHost> host;
    std::shared_ptr<BridgeState> state;
    ConnectionId editor_id = 0;
};

std::optional<codec::Json> sent_request(const Outbound& queue) {
    auto message = queue->pop();
    if (!message) return std::nullopt;
    auto value = codec::Json::parse(message->text);
    if (!value) return std::nullopt;
    if (const codec::Json* inner = value->find("editor")) {
        codec::Json copy = *inner;
        value = std::move(copy);
    }
    const codec::Json* request = value->find("agentRequest");
    if (!request) return std::nullopt;
    return *request;
}

AgentReply reply_to(std::uint64_t id, std::string_view result) {
    return AgentReply{id, codec::Json::parse(result).value(), std::nullopt};
}

TEST(BridgeRequests, NoPeerAnswersNotConnectedAtOnce) {
    Fixture f;
    for (auto target : {RequestTarget::editor(), RequestTarget::game(), RequestTarget::of_run(3)}) {
        auto outcome = f.state->request_editor_plugin(target, "x", codec::Json(), 10s);
        EXPECT_EQ(outcome.error.kind, BridgeError::Kind::not_connected);
    }
}

TEST(BridgeRequests, AnswersMatchTheirRequestAndConnection) {
    Fixture f;
    auto editor = f.connect_editor();
    auto game_queue = std::make_shared<OutboundQueue>(1 << 20);
    auto game_id = f.state->next_connection_id();
    (void)f.state->register_game(game_id, game_queue);

    auto waiting = std::async(std::launch::async, [&] {
        return f.state->request_editor_plugin(RequestTarget::editor(), "editor.ping", codec::Json::parse("{}").value(), 10s);
    });
    std::optional<codec::Json> request;
    ASSERT_TRUE(testing::eventually([&] { return (request = sent_request(editor)).has_value(); }));
    EXPECT_EQ(request->dump(), R"({"id":1,"method":"editor.ping","params":{}})");
    // Unknown ids and another connection's reply are ignored.
    f.state->deliver_agent_reply(game_id, reply_to(1, "1"));
    f.state->deliver_agent_reply(f.editor_id, reply_to(99, "1"));
    f.state->handle_editor_message(f.editor_id, AgentBegan{1});
    auto began = f.state->request_began_at(1);
    f.clock.advance(1s);
    f.state->handle_editor_message(f.editor_id, AgentBegan{1});
    EXPECT_EQ(f.state->request_began_at(1), began) << "the first agentBegan stays";
    f.state->handle_editor_message(f.editor_id, AgentReply{1, std::nullopt, codec::Json::parse(R"({"code":"x"})").value()});
    auto outcome = waiting.get();
    EXPECT_EQ(outcome.error.kind, BridgeError::Kind::answered);
    EXPECT_EQ(outcome.error.log_text(), R"(Answered({"code":"x"}))");
    // Twice: the second finds no request.
    f.state->deliver_agent_reply(f.editor_id, reply_to(1, "2"));

    auto to_game = std::async(std::launch::async, [&] {
        return f.state->request_editor_plugin(RequestTarget::game(), "game.ping", codec::Json(), 10s);
    });
    ASSERT_TRUE(testing::eventually([&] { return (request = sent_request(game_queue)).has_value(); }));
    EXPECT_EQ(request->find("id")->as_u64(), 2u) << "ids go on across targets";
    f.state->deliver_agent_reply(game_id, AgentReply{2, std::nullopt, std::nullopt});
    auto replied = to_game.get();
    EXPECT_EQ(replied.kind, RequestOutcome::Kind::replied);
    EXPECT_TRUE(replied.result.is_null());
}

TEST(BridgeRequests, LateRepliesServeRepeatsForTenMinutes) {
    Fixture f;
    auto editor = f.connect_editor();
    auto params = codec::Json::parse(R"({"a":1,"b":2})").value();
    // The caller gives up at once; the editor answers afterwards.
    auto gave_up = f.state->request_editor_plugin(RequestTarget::editor(), "editor.scene.current", params, 0s);
    EXPECT_EQ(gave_up.error.kind, BridgeError::Kind::timed_out);
    ASSERT_TRUE(sent_request(editor));
    f.state->deliver_agent_reply(f.editor_id, reply_to(1, R"({"scene":"res://a.tscn"})"));

    // The same request, its params in another order, is answered at once.
    auto same = codec::Json::parse(R"({"b":2,"a":1})").value();
    auto late = f.state->request_editor_plugin(RequestTarget::editor(), "editor.scene.current", same, 0s);
    EXPECT_EQ(late.result.dump(), R"({"answeredLate":true,"scene":"res://a.tscn"})");
    EXPECT_FALSE(sent_request(editor)) << "nothing sent again";

    // A waiter-less request is joined; its answer is late too.
    (void)f.state->request_editor_plugin(RequestTarget::editor(), "m", codec::Json(5), 0s);
    ASSERT_TRUE(sent_request(editor));
    auto joined = std::async(std::launch::async, [&] {
        return f.state->request_editor_plugin(RequestTarget::editor(), "m", codec::Json(5), 10s);
    });
    ASSERT_TRUE(testing::eventually([&] {
        f.state->deliver_agent_reply(f.editor_id, reply_to(2, "[1]"));
        return joined.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_EQ(joined.get().result.dump(), "[1]") << "a reply that is no object stays as it is";
    EXPECT_FALSE(sent_request(editor));

    // Kept 600 seconds, then sent anew.
    (void)f.state->request_editor_plugin(RequestTarget::editor(), "n", codec::Json(), 0s);
    ASSERT_TRUE(sent_request(editor));
    f.state->deliver_agent_reply(f.editor_id, reply_to(3, "{}"));
    f.clock.advance(600s);
    auto anew = f.state->request_editor_plugin(RequestTarget::editor(), "n", codec::Json(), 0s);
    EXPECT_EQ(anew.error.kind, BridgeError::Kind::timed_out);
    auto sent = sent_request(editor);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->find("id")->as_u64(), 4u);
}

TEST(BridgeRequests, LateRepliesAndUnansweredEditorRequestsAreBounded) {
    BridgeLimits limits;
    limits.late_replies = 2;
    limits.editor_requests = 3;
    Fixture f(limits);
    auto editor = f.connect_editor();
    for (int i = 0; i < 4; ++i) (void)f.state->request_editor_plugin(RequestTarget::editor(), "m", codec::Json(i), 0s);
    // Only three stay pending: the oldest was forgotten.
    f.state->deliver_agent_reply(f.editor_id, reply_to(1, "1"));
    for (std::uint64_t id = 2; id <= 4; ++id) f.state->deliver_agent_reply(f.editor_id, reply_to(id, "1"));
    // Three answers arrived late; two are kept, the newest.
    auto ask = [&](int i) { return f.state->request_editor_plugin(RequestTarget::editor(), "m", codec::Json(i), 0s); };
    EXPECT_EQ(ask(1).error.kind, BridgeError::Kind::timed_out);
    EXPECT_EQ(ask(2).kind, RequestOutcome::Kind::replied);
    EXPECT_EQ(ask(3).kind, RequestOutcome::Kind::replied);
}

TEST(BridgeRequests, AnEndedOrReplacedEditorFailsItsWaitersWithClosedAtOnce) {
    Fixture f;
    auto queue = f.connect_editor();
    auto waiting = std::async(std::launch::async, [&] {
        return f.state->request_editor_plugin(RequestTarget::editor(), "m", codec::Json(), 600s);
    });
    ASSERT_TRUE(testing::eventually([&] { return sent_request(queue).has_value(); }));
    auto first = f.editor_id;
    (void)f.connect_editor();  // replaces it
    auto outcome = waiting.get();
    EXPECT_EQ(outcome.error.kind, BridgeError::Kind::closed);
    f.state->drop_editor_connection(first);
    EXPECT_TRUE(f.state->editor_connected()) << "the replaced editor's end leaves the new one";
}

TEST(BridgeEditor, KeepsTheBusyListByItsRules) {
    Fixture f;
    (void)f.connect_editor();
    auto events = f.state->subscribe_editor_events();
    auto busy = [&](std::string_view doing) {
        auto message = parse_client_message(R"({"editor":{"busy":{"doing":)" + std::string(doing) + "}}}").value();
        f.state->handle_editor_message(f.editor_id, std::get<EditorEnvelope>(message).message);
    };
    std::string ten = "[";
    for (char c = 'a'; c < 'a' + 10; ++c) ten += std::string(ten.size() > 1 ? "," : "") + R"({"what":")" + c + R"("})";
    busy(ten + "]");
    EXPECT_EQ(f.state->editor_busy_list().size(), 8u);
    busy(R"([{"what":"Import"},{"what":"im-port"},{"what":"abcdefghijklmnopqrstuvwxy"},{"what":"saving_files","kinds":"gd:2  tscn:1 bad png:1234567 x:"}])");
    auto list = f.state->editor_busy_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kinds, "gd:2 tscn:1 x:");
    busy(R"([{"what":"saving_files","kinds":"a:b"},{"what":"ninechars","kinds":"abcdefghi:1"}])");
    list = f.state->editor_busy_list();
    EXPECT_FALSE(list[0].kinds);
    EXPECT_FALSE(list[1].kinds);
    // since carries over while the entry stays, and restarts after a gap.
    f.clock.advance(5s);
    busy(R"([{"what":"saving_files"}])");
    EXPECT_GE(f.state->editor_busy_list()[0].lasted, 5s);
    busy("[]");
    busy(R"([{"what":"saving_files"}])");
    EXPECT_EQ(f.state->editor_busy_list()[0].lasted, 0s);
    int busy_events = 0;
    while (auto e = events->pop_for(0s)) busy_events += std::holds_alternative<EditorBusyEvent>(*e);
    EXPECT_EQ(busy_events, 6);
}

TEST(BridgeEditor, IdentityClosingAndHoldFollowTheConnectedEditorOnly) {
    Fixture f;
    (void)f.connect_editor();
    auto events = f.state->subscribe_editor_events();
    auto id = f.editor_id;
    f.state->handle_editor_message(id, EditorClosing{});
    EXPECT_FALSE(f.state->editor_closing(42)) << "closing before hello changes nothing";
    f.state->handle_editor_message(id, EditorHello{42, -5});
    f.state->handle_editor_message(id, EditorClosing{});
    EXPECT_TRUE(f.state->editor_closing(42));
    f.state->handle_editor_message(id, EditorHello{43, 0});
    EXPECT_TRUE(f.state->editor_closing(42)) << "another pid leaves it";
    f.state->handle_editor_message(id, EditorHello{42, 0});
    EXPECT_FALSE(f.state->editor_closing(42));

    f.state->handle_editor_message(id, DebuggerHold{codec::Json::parse(R"({"line":3})").value()});
    EXPECT_EQ(f.state->editor_debugger_hold()->dump(), R"({"line":3})");
    f.state->handle_editor_message(id, DebuggerHold{codec::Json::parse("[1]").value()});
    EXPECT_FALSE(f.state->editor_debugger_hold());

    GamePanel panel;
    panel.screen_x = 5;
    f.state->handle_editor_message(id, panel);
    while (auto e = events->pop_for(0s))
        if (auto p = std::get_if<GamePanel>(&*e)) {
            EXPECT_FALSE(p->screen_x) << "a screen position only as a pair";
        }

    // A replaced editor's messages change nothing and make no event.
    (void)f.connect_editor();
    f.state->handle_editor_message(id, EditorHello{7, 7});
    EXPECT_FALSE(f.state->editor_identity());
    EXPECT_FALSE(events->pop_for(0s));
    f.clock.advance(3s);
    f.state->handle_editor_message(f.editor_id, EditorAlive{});
    EXPECT_EQ(f.state->editor_last_seen_age(), 0s);
}

TEST(BridgeState, CountsChatPagesAndChecksTokens) {
    Fixture f;
    auto page = [&](std::optional<std::string> chat, std::optional<std::string> screen = {}) {
        auto id = f.state->next_connection_id();
        f.state->register_page(id, std::make_shared<OutboundQueue>(1024), std::move(chat), std::move(screen));
        return id;
    };
    auto a = page("c1");
    f.clock.advance(2s);
    auto b = page("c1");
    (void)page("c1", "ship");
    EXPECT_EQ(f.state->chat_page_status("c1").kind, ChatPageStatus::Kind::open);
    EXPECT_TRUE(f.state->page_shows_screen("ship"));
    f.state->drop_page_connection(a);
    EXPECT_EQ(f.state->chat_page_status("c1").kind, ChatPageStatus::Kind::open);
    f.clock.advance(3s);
    f.state->drop_page_connection(b);
    auto closed = f.state->chat_page_status("c1");
    EXPECT_EQ(closed.kind, ChatPageStatus::Kind::closed);
    EXPECT_EQ(closed.closes, 1u);
    EXPECT_EQ(closed.shown_for, 5s);
    EXPECT_EQ(f.state->chat_page_status("c2").kind, ChatPageStatus::Kind::unknown);

    EXPECT_TRUE(f.state->check_hello_token(Hello{"tok", BridgeRole::editor, {}, {}, {}}));
    EXPECT_FALSE(f.state->check_hello_token(Hello{"to", BridgeRole::page, {}, {}, {}}));
    EXPECT_FALSE(f.state->check_hello_token(Hello{"tokk", BridgeRole::page, {}, {}, {}}));
    EXPECT_FALSE(f.state->game_token_age());
    auto game = f.state->issue_game_token();
    EXPECT_EQ(game.size(), 64u);
    EXPECT_TRUE(f.state->check_hello_token(Hello{game, BridgeRole::game, {}, {}, {}}));
    EXPECT_FALSE(f.state->check_hello_token(Hello{game, BridgeRole::game, {}, 1, {}}));
    f.clock.advance(4s);
    EXPECT_EQ(f.state->game_token_age(), 4s);

    EXPECT_TRUE(BridgeState::is_valid_event_name("desktop:open_chat"));
    EXPECT_TRUE(BridgeState::is_valid_event_name("a-b/c_d"));
    EXPECT_TRUE(BridgeState::is_valid_event_name("éèà"));
    for (std::string_view bad : {"", "a b", "a.b", "a\xff"}) EXPECT_FALSE(BridgeState::is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace zembrook::bridge
