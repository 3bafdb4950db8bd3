// The bridge over real sockets on 127.0.0.1: exact reply bytes for heads,
// targets and origins; sessions of pages, editors and games through the
// stand-in peer; page calls through the real command surface; the bounds.

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "bridge/commands.hpp"
#include "bridge/page_grants.hpp"
#include "bridge/protocol/websocket_frames.hpp"
#include "bridge_fixture.hpp"
#include "bridge_peer.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/command_work.hpp"
#include "support/test_host.hpp"
#include "support/wait.hpp"

namespace zembrook::bridge {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using fakes::BridgePeer;
using fakes::PeerScript;

const std::string k404 = "HTTP/1.1 404 Not Found\r\nX-Zembrook-Bridge: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k400 = "HTTP/1.1 400 Bad Request\r\nX-Zembrook-Bridge: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k403 = "HTTP/1.1 403 Forbidden\r\nX-Zembrook-Bridge: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// ---- commands a page may or may not call ---------------------------------------------

std::atomic<int> g_deletions{0};
void delete_chats_probe() { ++g_deletions; }

// A command that waits until the test lets it go.
std::mutex g_gate_mutex;
std::condition_variable g_gate_changed;
int g_gate_open = 0;
Status send_director_message_probe() {
    return ipc::run_blocking<void>([]() -> Status {
        std::unique_lock lock(g_gate_mutex);
        g_gate_changed.wait_for(lock, test::scaled(20s), [] { return g_gate_open > 0; });
        return {};
    });
}
void open_gate() {
    std::lock_guard lock(g_gate_mutex);
    g_gate_open = 1;
    g_gate_changed.notify_all();
}

constexpr ipc::CommandEntry kProbeCommands[] = {
    ipc::sync_command<&delete_chats_probe>("delete_chats"),
    ipc::async_command<&send_director_message_probe>("send_director_message"),
};

// Page calls go through the program's invoke entry as the main window's.
void route_to_command_surface(TestHost& host, ipc::testing::Host& app) {
    ipc::testing::install_commands({bridge_commands(), kProbeCommands});
    host.on_invoke = [&app](std::string name, codec::Json args, InvokeResponder responder) {
        auto shared = std::make_shared<InvokeResponder>(std::move(responder));
        auto answers = std::make_shared<ipc::testing::Answers>();
        ipc::CommandCall call = ipc::testing::make_call(name, std::move(args), app.webview("main"), answers);
        call.resolver = [shared](ipc::CommandAnswer a) {
            if (a.ok) (*shared)({InvokeAnswer::Kind::json, a.json, {}});
            else (*shared)({InvokeAnswer::Kind::error, {}, codec::Json::parse(a.json).value()});
        };
        if (!ipc::handle_invoke(std::move(call)))
            (*shared)({InvokeAnswer::Kind::error, {}, codec::Json(ipc::unknown_command_text(name))});
    };
}

PeerScript page_script(std::string token = "tok") {
    PeerScript s;
    s.role = "page";
    s.token = std::move(token);
    return s;
}

std::unique_ptr<BridgePeer> connect(const TestBridge& bridge, PeerScript script) {
    auto peer = BridgePeer::connect(bridge.port(), std::move(script));
    EXPECT_TRUE(peer) << peer.error();
    return peer ? std::move(*peer) : nullptr;
}

std::string upgrade(std::string_view extra = "", std::string_view target = "/bridge") {
    return "GET " + std::string(target) +
           " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
           std::string(extra) + "\r\n";
}

const std::string kUpgraded =
    "HTTP/1.1 101 Switching Protocols\r\nX-Zembrook-Bridge: 1\r\nUpgrade: websocket\r\nConnection: "
    "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

std::string masked_text(std::string_view payload, std::uint8_t opcode = 0x81) {
    std::string out(1, static_cast<char>(opcode));
    if (payload.size() < 126) {
        out += static_cast<char>(0x80 | payload.size());
    } else {
        out += static_cast<char>(0x80 | 126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xff);
    }
    out.append("\0\0\0\0", 4);  // a zero mask keeps the bytes readable
    out += payload;
    return out;
}

// ---- HTTP ----------------------------------------------------------------------------------

TEST(BridgeServer, AnswersRequestHeadsWithExactBytes) {
    BridgeLimits limits;
    limits.head_time = 2s;
    limits.hello_time = 500ms;
    TestBridge bridge(limits);
    bridge.host->assets["index.html"] = {"<html>", "text/html; charset=utf-8"};
    bridge.host->assets["_expo/static/js/app.js"] = {"js!", "application/javascript"};
    const std::string index_reply =
        "HTTP/1.1 200 OK\r\nX-Zembrook-Bridge: 1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        "6\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n<html>";
    const std::string port = std::to_string(bridge.port());
    const std::string origin_ok = "Origin: http://127.0.0.1:" + port + "\r\n";
    const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    auto get = [&](std::string_view target) { return "GET " + std::string(target) + " HTTP/1.1\r\n" + host + "\r\n"; };
    auto get_as = [&](std::string_view host_line) { return "GET / HTTP/1.1\r\n" + std::string(host_line) + "\r\n"; };
    auto head_of = [&](std::size_t total) {
        // A request head of exactly `total` bytes.
        std::string head = "GET / HTTP/1.1\r\n" + host + "X: ";
        head += std::string(total - head.size() - 4, 'a');
        return head + "\r\n\r\n";
    };
    auto headers = [&](int n) {
        std::string head = "GET / HTTP/1.1\r\n" + host;
        for (int i = 1; i < n; ++i) head += "H" + std::to_string(i) + ": v\r\n";
        return head + "\r\n";
    };
    struct Case {
        std::string request;
        std::string reply;
        std::string_view what;
    };
    const Case cases[] = {
        {get("/"), index_reply, "the entry page"},
        {get("/chat/42?x=1"), index_reply, "an address of the interface"},
        {get("/bridge"), index_reply, "/bridge without an upgrade"},
        {get("/_expo/static/js/app.js"),
         "HTTP/1.1 200 OK\r\nX-Zembrook-Bridge: 1\r\nContent-Type: application/javascript\r\nContent-Length: "
         "3\r\nCache-Control: public, max-age=31536000, immutable\r\nConnection: close\r\n\r\njs!",
         "a hashed script"},
        {get("/missing.js"), k404, "the lookup's fallback for a script"},
        {get("/guide.html"),
         "HTTP/1.1 200 OK\r\nX-Zembrook-Bridge: 1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
         "6\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n<html>",
         "a missing page ending .html"},
        {get("/a/../index.html"), k404, "a dot-dot piece"},
        {get_as("Host: localhost:" + port + "\r\n"), index_reply, "the bridge as localhost"},
        {get_as("Host: LocalHost:" + port + "\r\n"), index_reply, "a host name in any case"},
        {get_as("Host: evil.example:" + port + "\r\n"), k403, "another name resolved here"},
        {get_as("Host: 127.0.0.1\r\n"), k403, "no port"},
        {get_as("Host: 127.0.0.1:" + std::to_string(bridge.port() + 1) + "\r\n"), k403, "another port"},
        {get_as("Host: x.localhost:" + port + "\r\n"), k403, "a name below localhost"},
        {get_as("Host: evil\r\nHost: 127.0.0.1:" + port + "\r\n"), k403, "only the first Host counts"},
        {get_as(""), k400, "no Host"},
        {"POST /bridge HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", k404, "POST"},
        {"get / HTTP/1.1\r\n\r\n", k404, "a lower-case method"},
        {"HEAD / HTTP/1.1\r\n\r\n", k404, "HEAD"},
        {"GET / HTTP/9.9\r\n\r\n", k400, "an unknown version"},
        {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", k400, "a header without a colon"},
        {head_of(16384), index_reply, "a head of 16384 bytes"},
        {head_of(16385), k400, "a head of 16385 bytes"},
        {headers(64), index_reply, "64 headers"},
        {headers(65), k400, "65 headers"},
        {upgrade("Origin: http://localhost:" + std::to_string(bridge.port()) + "\r\n"), k403, "another host name"},
        {upgrade("Origin: http://127.0.0.1:" + std::to_string(bridge.port()) + "/\r\n"), k403, "the origin and a slash"},
        {upgrade("ORIGIN: http://evil\r\n" + origin_ok), k403, "only the first Origin counts"},
        {"GET /bridge HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", k400, "no key"},
        {upgrade(origin_ok), kUpgraded, "the bridge's own origin"},
        {upgrade("", "/bridge?v=2"), kUpgraded, "a query is cut"},
        {"GET /bridge HTTP/1.1\r\nUpgrade: h2c, WebSocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         kUpgraded, "any Upgrade naming websocket; nothing else checked"},
        {upgrade("", "/other"), k403, "an upgrade of another path is a file request, under its host name"},
        {"GET /other HTTP/1.1\r\n" + host + "Upgrade: websocket\r\n\r\n", index_reply,
         "an upgrade of another path is a file request"},
    };
    for (const auto& c : cases) {
        // An upgraded connection waits for its hello: the reply is all that
        // comes before the refusal.
        auto got = exchange(bridge.port(), c.request, 5s);
        EXPECT_EQ(got.bytes.substr(0, c.reply.size()), c.reply) << c.what;
        if (c.reply != kUpgraded) {
            EXPECT_EQ(got.bytes.size(), c.reply.size()) << c.what;
        }
        EXPECT_TRUE(got.closed) << c.what;
    }
}

TEST(BridgeServer, ClosesASilentClientAfterTenSecondsWithoutAnswer) {
    TestBridge bridge;  // the real limits
    int fd = connect_raw(bridge.port());
    auto started = std::chrono::steady_clock::now();
    auto got = read_until_closed(fd, 20s);
    auto waited = std::chrono::steady_clock::now() - started;
    ::close(fd);
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.bytes, "");
    EXPECT_GE(waited, 9500ms);
}

TEST(BridgeServer, RefusesHellosWith4001) {
    BridgeLimits limits;
    limits.hello_time = 300ms;
    TestBridge bridge(limits);
    const std::string refused = kUpgraded + ws_close_frame(std::uint16_t(4001), "hello_refused");
    struct Case {
        std::string frames;
        std::string_view what;
    };
    const Case cases[] = {
        {masked_text(R"({"hello":{"token":"nope","role":"page"}})"), "a wrong token"},
        {masked_text(R"({"hello":{"token":"tok","role":"game"}})"), "a game before any game token"},
        {masked_text(R"({"hello":{"token":"tok","role":"game","run":7}})"), "a run without a token"},
        {masked_text(R"({"invoke":{"id":1,"cmd":"bridge_status"}})"), "invoke first"},
        {masked_text("hello", 0x82), "a binary first message"},
        {masked_text("{"), "text that is no message"},
        {"", "nothing within the time"},
        {masked_text("", 0x89), "a ping only: answered, then the time runs out"},
    };
    for (const auto& c : cases) {
        auto got = exchange(bridge.port(), upgrade() + c.frames, 5s);
        std::string expected = refused;
        if (c.what.starts_with("a ping"))
            expected = kUpgraded + ws_frame(WsOpcode::pong, "") + ws_close_frame(std::uint16_t(4001), "hello_refused");
        EXPECT_EQ(got.bytes, expected) << c.what;
    }
    // A hello in the same packet as the upgrade is read and answered first.
    auto hello = masked_text(R"({"hello":{"token":"tok","role":"page"}})");
    int fd = connect_raw(bridge.port());
    send_all(fd, upgrade() + hello);
    auto answer = read_until_closed(fd, 1s);
    EXPECT_EQ(answer.bytes, kUpgraded + ws_frame(WsOpcode::text, R"({"hello":{"ok":true,"version":"3.7.8","hostMode":"app-window"}})"));
    ::close(fd);
}

TEST(BridgeServer, BrokenFramesEndTheSessionAndRemoveThePeer) {
    TestBridge bridge;
    struct Case {
        std::string frame;
        std::uint16_t code;
        std::string_view what;
    };
    std::string unmasked = std::string("\x81\x02hi");
    const Case cases[] = {
        {unmasked, kWsProtocolError, "unmasked"},
        {masked_text("\xff\xfe"), kWsInvalidText, "invalid UTF-8"},
    };
    for (const auto& c : cases) {
        int fd = connect_raw(bridge.port());
        send_all(fd, upgrade() + masked_text(R"({"hello":{"token":"tok","role":"page"}})"));
        ASSERT_TRUE(eventually([&] { return bridge.state->page_count() == 1; })) << c.what;
        send_all(fd, c.frame);
        auto got = read_until_closed(fd, 5s);
        EXPECT_TRUE(got.bytes.ends_with(ws_close_frame(c.code))) << c.what;
        EXPECT_TRUE(eventually([&] { return bridge.state->page_count() == 0; })) << c.what;
        ::close(fd);
    }
}

// ---- sessions -------------------------------------------------------------------------

TEST(BridgeServer, ASecondEditorReplacesTheFirstWith4002) {
    TestBridge bridge;
    PeerScript editor;
    editor.role = "editor";
    editor.token = "tok";
    auto first = connect(bridge, editor);
    ASSERT_TRUE(first->wait_for_frame(R"("hello":{"ok":true)"));
    auto events = bridge.state->subscribe_editor_events();
    auto second = connect(bridge, editor);
    ASSERT_TRUE(second->wait_for_frame(R"("hello":{"ok":true)"));
    ASSERT_TRUE(first->wait_for_close());
    EXPECT_EQ(first->record().close_code, 4002);
    EXPECT_EQ(first->record().close_reason, "editor_replaced");
    first.reset();
    // The second stays the editor, and no Disconnected event was sent.
    second->send_text(R"({"editor":{"hello":{"pid":77,"hwnd":1}}})");
    ASSERT_TRUE(eventually([&] { return bridge.state->editor_identity().has_value(); }));
    EXPECT_EQ(bridge.state->editor_identity()->pid, 77u);
    auto event = events->pop_for(1s);
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<EditorHello>(*event));
    second.reset();
    ASSERT_TRUE(eventually([&] { return !bridge.state->editor_connected(); }));
    event = events->pop_for(2s);
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<EditorDisconnected>(*event));
}

TEST(BridgeServer, AGameSendingAnythingButAReplyIsClosedWith4004) {
    TestBridge bridge;
    PeerScript game;
    game.role = "game";
    game.token = bridge.state->issue_game_token();
    for (std::string_view frame : {R"({"subscribe":{"event":"a"}})", "not json", R"({"hello":{"token":"x","role":"game"}})"}) {
        auto peer = connect(bridge, game);
        ASSERT_TRUE(peer->wait_for_frame(R"("hello":{"ok":true)"));
        ASSERT_TRUE(eventually([&] { return bridge.state->game_connected(); }));
        peer->send_text(std::string(frame));
        ASSERT_TRUE(peer->wait_for_close()) << frame;
        EXPECT_EQ(peer->record().close_code, 4004) << frame;
        EXPECT_EQ(peer->record().close_reason, "game_frame_refused");
        EXPECT_TRUE(eventually([&] { return !bridge.state->game_connected(); }));
    }
    // Games of runs: the same run replaces, another run and the interactive game stay.
    PeerScript run7 = game, run8 = game;
    run7.run = 7;
    run7.token = bridge.state->issue_run_token(7);
    run8.run = 8;
    run8.token = bridge.state->issue_run_token(8);
    auto a = connect(bridge, run7), b = connect(bridge, run8), interactive = connect(bridge, game);
    ASSERT_TRUE(a->wait_for_frame("hello"));
    ASSERT_TRUE(b->wait_for_frame("hello"));
    ASSERT_TRUE(interactive->wait_for_frame("hello"));
    auto again = connect(bridge, run7);
    ASSERT_TRUE(a->wait_for_close());
    EXPECT_EQ(a->record().close_reason, "game_replaced");
    EXPECT_FALSE(b->record().ended);
    EXPECT_FALSE(interactive->record().ended);
    EXPECT_TRUE(bridge.state->run_game_connected(8));
}

TEST(BridgeServer, PagesReceiveSubscribedEventsWithOneListenerPerName) {
    TestBridge bridge;
    static constexpr ipc::EventEntry kOpenChat = ipc::event<std::string>("desktop:open_chat");
    auto one = connect(bridge, page_script()), two = connect(bridge, page_script());
    ASSERT_TRUE(one->wait_for_frame("hello"));
    ASSERT_TRUE(two->wait_for_frame("hello"));
    one->send_text(R"({"subscribe":{"event":"desktop:open_chat"}})");
    one->send_text(R"({"subscribe":{"event":"desktop:open_chat"}})");
    two->send_text(R"({"subscribe":{"event":"desktop:open_chat"}})");
    two->send_text(R"({"subscribe":{"event":"bad name"}})");
    two->send_text(R"({"subscribe":{"event":"a.b"}})");
    two->send_text(R"({"subscribe":{"event":""}})");
    // A page's messages are handled in order: once a later call is answered,
    // that page's subscriptions are in place.
    one->send_text(R"({"invoke":{"id":40,"cmd":"not_granted"}})");
    two->send_text(R"({"invoke":{"id":40,"cmd":"not_granted"}})");
    ASSERT_TRUE(one->wait_for_frame(R"("id":40,)"));
    ASSERT_TRUE(two->wait_for_frame(R"("id":40,)"));
    EXPECT_EQ(bridge.state->event_listeners().size(), 1u);
    ipc::emit(kOpenChat, "chat-1");
    const std::string frame = R"({"event":{"name":"desktop:open_chat","payload":"chat-1"}})";
    EXPECT_TRUE(one->wait_for_frame(frame));
    EXPECT_TRUE(two->wait_for_frame(frame));
    EXPECT_EQ(bridge.host->listens.load(), 1);

    one->send_text(R"({"unsubscribe":{"event":"desktop:open_chat"}})");
    // A page's messages are handled in order: once this call is answered
    // the unsubscribe has been.
    one->send_text(R"({"invoke":{"id":50,"cmd":"not_granted"}})");
    ASSERT_TRUE(one->wait_for_frame(R"("id":50,)"));
    // The listener stays while the second page holds the name.
    ipc::emit(kOpenChat, "chat-2");
    EXPECT_TRUE(two->wait_for_frame("chat-2"));
    EXPECT_EQ(bridge.state->event_listeners().size(), 1u);
    EXPECT_EQ(bridge.host->unlistens.load(), 0);
    two.reset();
    ASSERT_TRUE(eventually([&] { return bridge.state->event_listeners().empty(); }));
    EXPECT_EQ(bridge.host->unlistens.load(), 1);
    // The first page unsubscribed: it heard chat-2 never.
    EXPECT_FALSE(one->wait_for_frame("chat-2", 100ms));
}

TEST(BridgeServer, PageCallsRunAsTheMainWindowsAndOnlyGrantedOnes) {
    TestBridge bridge;
    ipc::testing::Host app;
    app.state().service_set.add(bridge.state);
    route_to_command_surface(*bridge.host, app);
    auto page = connect(bridge, page_script());
    ASSERT_TRUE(page->wait_for_frame("hello"));

    page->send_text(R"({"invoke":{"id":1,"cmd":"bridge_status"}})");
    auto status = page->wait_for_frame(R"("id":1,)");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, R"({"result":{"id":1,"ok":true,"json":"{\"editorConnected\":false,\"pageConnections\":1,\"port\":)" +
                           std::to_string(bridge.port()) + R"(}"}})");

    page->send_text(R"({"invoke":{"id":2,"cmd":"delete_chats"}})");
    EXPECT_EQ(page->wait_for_frame(R"("id":2,)"),
              R"({"result":{"id":2,"ok":false,"error":"bridge_command_not_allowed: Open the Zembrook window to do this."}})");
    page->send_text(R"({"invoke":{"id":3,"cmd":"no_such_command"}})");
    EXPECT_EQ(page->wait_for_frame(R"("id":3,)"),
              R"({"result":{"id":3,"ok":false,"error":"Command no_such_command not found"}})");
    EXPECT_EQ(g_deletions.load(), 0);

    // A slow call does not hold up a later one; results come as they finish.
    page->send_text(R"({"invoke":{"id":4,"cmd":"send_director_message"}})");
    page->send_text(R"({"invoke":{"id":5,"cmd":"bridge_status","args":null}})");
    ASSERT_TRUE(page->wait_for_frame(R"("id":5,)"));
    EXPECT_FALSE(page->wait_for_frame(R"("id":4,)", 50ms));
    open_gate();
    EXPECT_EQ(page->wait_for_frame(R"("id":4,)"), R"({"result":{"id":4,"ok":true,"json":"null"}})");
}

TEST(BridgeServer, EveryGrantIsACommandOfTheProgram) {
    std::ifstream table(std::string(std::getenv("ZEMBROOK_SOURCE_DIR")) + "/tests/app/command_table.tsv");
    std::set<std::string> names;
    for (std::string line; std::getline(table, line);)
        if (!line.empty() && line[0] != '#') names.insert(line.substr(0, line.find('\t')));
    ASSERT_GT(names.size(), 400u);
    for (auto grant : page_grants()) EXPECT_TRUE(names.contains(std::string(grant))) << grant;
    for (std::string_view never : {"delete_chats", "sign_out_account", "set_connector_key", "clear_connector_key",
                                   "set_external_stage_access", "install_agent_kit", "open_agent_deeplink",
                                   "install_local_update", "quit_app", "storage_move_location"})
        EXPECT_FALSE(page_may_call(never)) << never;
    EXPECT_TRUE(std::is_sorted(page_grants().begin(), page_grants().end()));
}

TEST(BridgeServer, BoundsHoldForInvocationsNamesAndQueues) {
    BridgeLimits limits;
    limits.page_invokes = 2;
    limits.page_names = 3;
    limits.name_bytes = 8;
    TestBridge bridge(limits);
    std::vector<InvokeResponder> held;
    std::mutex held_mutex;
    bridge.host->on_invoke = [&](std::string, codec::Json, InvokeResponder responder) {
        std::lock_guard lock(held_mutex);
        held.push_back(std::move(responder));
    };
    auto page = connect(bridge, page_script());
    ASSERT_TRUE(page->wait_for_frame("hello"));
    for (int id = 1; id <= 3; ++id) page->send_text(R"({"invoke":{"id":)" + std::to_string(id) + R"(,"cmd":"bridge_status"}})");
    EXPECT_EQ(page->wait_for_frame(R"("id":3,)"), R"({"result":{"id":3,"ok":false,"error":"bridge_invoke_busy"}})");
    {
        std::lock_guard lock(held_mutex);
        held.clear();  // dropped unanswered
    }
    EXPECT_EQ(page->wait_for_frame(R"("id":1,)"), R"({"result":{"id":1,"ok":false,"error":"bridge_invoke_dropped"}})");

    for (std::string_view name : {"a", "b", "c", "d", "toolongname"}) page->send_text(R"({"subscribe":{"event":")" + std::string(name) + R"("}})");
    ASSERT_TRUE(eventually([&] { return bridge.state->event_listeners().size() == 3; }));
    page->send_text(R"({"subscribe":{"event":"e"}})");
    page->send_text(R"({"invoke":{"id":9,"cmd":"x"}})");
    ASSERT_TRUE(page->wait_for_frame(R"("id":9,)"));
    EXPECT_EQ(bridge.state->event_listeners().size(), 3u);
}

TEST(BridgeServer, APeerThatReadsNothingIsClosedWhenItsQueueIsFull) {
    BridgeLimits limits;
    limits.queued_bytes = 1 << 20;
    TestBridge bridge(limits);
    int fd = connect_raw(bridge.port());
    send_all(fd, upgrade() + masked_text(R"({"hello":{"token":"tok","role":"editor"}})"));
    ASSERT_TRUE(eventually([&] { return bridge.state->editor_connected(); }));
    // Producers never wait: every send returns at once, however full. More
    // than the kernel's buffers can hold, so the queue fills while the peer
    // reads nothing.
    std::string big(64 * 1024, 'x');
    for (int i = 0; i < 1000; ++i) {
        codec::Json message = codec::Json::Object{};
        message["blob"] = big;
        (void)bridge.state->send_to_editor(std::move(message));
    }
    auto got = read_until_closed(fd, 10s);
    EXPECT_TRUE(got.bytes.ends_with(ws_close_frame(std::uint16_t(1008), "bridge_queue_full")))
        << got.bytes.size() << " bytes, closed " << got.closed << ", ending " << codec::Json(got.bytes.substr(got.bytes.size() - 40)).dump();
    ::close(fd);
    EXPECT_TRUE(eventually([&] { return !bridge.state->editor_connected(); }));
}

// Connections without a hello hold at most their own quota: at the full
// quota a newcomer closes the oldest silent one, never a peer.
TEST(BridgeServer, UnprovenConnectionsHaveTheirOwnQuota) {
    BridgeLimits limits;
    limits.unproven_connections = 4;
    TestBridge bridge(limits);
    auto editor_script = page_script();
    editor_script.role = "editor";
    auto page = connect(bridge, page_script());
    ASSERT_TRUE(page->wait_for_frame(R"("hello":{"ok":true)"));
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) held.push_back(connect_raw(bridge.port()));
    // The fifth closes the first silent one, which gets no bytes; the
    // newcomer is served.
    const std::string request = "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge.port()) + "\r\n\r\n";
    auto served = exchange(bridge.port(), request, 5s);
    EXPECT_EQ(served.bytes, k404);
    auto first = read_until_closed(held[0], 5s);
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(first.bytes, "");
    for (int fd : held) ::close(fd);
    EXPECT_FALSE(page->record().ended);

    // Hundreds of plain connections that reconnect as soon as they are
    // closed: the editor and a new page still get in, and the page that was
    // in stays.
    std::atomic<bool> flooding{true};
    std::atomic<int> reconnects{0};
    std::thread flood([&] {
        std::vector<int> fds(300, -1);
        while (flooding) {
            for (int& fd : fds) {
                if (fd >= 0) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 0) <= 0) continue;
                    ::close(fd);
                    ++reconnects;
                }
                fd = connect_raw(bridge.port());
            }
        }
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    });
    ASSERT_TRUE(eventually([&] { return reconnects > 300; }));
    auto editor = connect(bridge, editor_script);
    auto second = connect(bridge, page_script());
    EXPECT_TRUE(editor->wait_for_frame(R"("hello":{"ok":true)"));
    EXPECT_TRUE(second->wait_for_frame(R"("hello":{"ok":true)"));
    EXPECT_TRUE(bridge.state->editor_connected());
    EXPECT_EQ(bridge.state->page_count(), 2u);
    flooding = false;
    flood.join();
    EXPECT_FALSE(page->record().ended);
}

TEST(BridgeServer, PeersPastTheirBoundAreRefused) {
    BridgeLimits limits;
    limits.connections = 1;
    TestBridge bridge(limits);
    auto first = connect(bridge, page_script());
    ASSERT_TRUE(first->wait_for_frame(R"("hello":{"ok":true)"));
    auto second = connect(bridge, page_script());
    ASSERT_TRUE(second->wait_for_close());
    EXPECT_EQ(second->record().close_code, kWsTryAgainLater);
    EXPECT_EQ(second->record().close_reason, "bridge_full");
    EXPECT_FALSE(first->record().ended);
    EXPECT_EQ(bridge.state->page_count(), 1u);
    // Once the first is gone there is room again.
    first.reset();
    ASSERT_TRUE(eventually([&] { return bridge.state->page_count() == 0; }));
    auto third = connect(bridge, page_script());
    EXPECT_TRUE(third->wait_for_frame(R"("hello":{"ok":true)"));
}

// Before its hello a connection buffers a few KiB and lives until its hello
// limit, whatever it keeps sending; after the hello the full bounds hold.
TEST(BridgeServer, TheHelloLimitHoldsWhateverThePeerSends) {
    BridgeLimits limits;
    limits.hello_time = 1s;
    TestBridge bridge(limits);
    const std::string refused = ws_close_frame(std::uint16_t(4001), "hello_refused");
    {
        // A stream of pings, read as it is answered, across the limit.
        int fd = connect_raw(bridge.port());
        send_all(fd, upgrade());
        std::atomic<bool> sending{true};
        std::thread pinger([&] {
            const std::string ping = masked_text("p", 0x89);
            while (sending && send_all(fd, ping)) {
            }
        });
        auto started = std::chrono::steady_clock::now();
        auto got = read_until_closed(fd, 10s);
        auto waited = std::chrono::steady_clock::now() - started;
        sending = false;
        ::shutdown(fd, SHUT_RDWR);
        pinger.join();
        ::close(fd);
        EXPECT_TRUE(got.closed);
        EXPECT_GE(waited, 900ms);
        EXPECT_NE(got.bytes.find(refused), std::string::npos);
    }

    limits.hello_time = test::scaled(30s);
    TestBridge patient(limits);
    auto long_text = [](std::size_t n) {
        std::string out("\x81\xff", 2);
        for (int i = 7; i >= 0; --i) out += static_cast<char>((std::uint64_t(n) >> (8 * i)) & 0xff);
        return out + std::string("\0\0\0\0", 4);
    };
    std::string fragment_start = masked_text(std::string(3000, 'a'), 0x01);
    std::string fragment_more = masked_text(std::string(3000, 'a'), 0x00);
    struct Case {
        std::string bytes;
        std::string_view what;
    };
    const Case cases[] = {
        {long_text(8192), "a frame announced past the bound"},
        {fragment_start + fragment_more, "fragments joined past the bound"},
    };
    for (const auto& c : cases) {
        // Refused at once, long before the limit.
        int fd = connect_raw(patient.port());
        send_all(fd, upgrade() + c.bytes);
        auto got = read_until_closed(fd, 10s);
        ::close(fd);
        EXPECT_TRUE(got.closed) << c.what;
        EXPECT_EQ(got.bytes, kUpgraded + refused) << c.what;
    }

    // A proven peer sends messages far past the hello's bound.
    patient.host->on_invoke = [](std::string, codec::Json, InvokeResponder responder) {
        responder({InvokeAnswer::Kind::json, "{}", {}});
    };
    auto page = connect(patient, page_script());
    ASSERT_TRUE(page->wait_for_frame(R"("hello":{"ok":true)"));
    page->send_text(R"({"invoke":{"id":5,"cmd":"bridge_status","args":{"pad":")" + std::string(200000, 'x') + R"("}}})");
    EXPECT_TRUE(page->wait_for_frame(R"("id":5,)"));
    EXPECT_FALSE(page->record().ended);
}

TEST(BridgeServer, AcceptedSocketsAreNotInheritedAndTheEndedLoopGivesUpThePort) {
    auto bridge = std::make_unique<TestBridge>();
    auto peer = connect(*bridge, page_script());
    ASSERT_TRUE(peer->wait_for_frame("hello"));
    // Every descriptor of this process that is a socket to the bridge's port
    // on the server side must be close-on-exec.
    int checked = 0;
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET) continue;
        sockaddr_in remote{};
        len = sizeof remote;
        if (ntohs(local.sin_port) != bridge->port() || ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &len) != 0)
            continue;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
        ++checked;
    }
    EXPECT_EQ(checked, 1);
    auto state = bridge->state;
    EXPECT_NE(state->port(), 0);
    bridge.reset();
    EXPECT_EQ(state->port(), 0);
}

}  // namespace
}  // namespace zembrook::bridge
