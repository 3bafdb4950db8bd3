// The bridge's codec and framing as data: frame texts read or refused, the
// frames it writes, request heads, WebSocket frames and request targets.

#include <gtest/gtest.h>

#include "bridge/protocol/frames.hpp"
#include "bridge/protocol/http_head.hpp"
#include "bridge/protocol/websocket_frames.hpp"
#include "bridge/static_files.hpp"

namespace zembrook::bridge {
namespace {

struct FrameCase {
    std::string_view text;
    bool read;
};

const FrameCase kClientFrames[] = {
    {R"({"hello":{"token":"T","role":"page"}})", true},
    {R"({"hello":{"token":"T","role":"page","chatId":null}})", true},
    {R"({"hello":{"token":"T","role":"game","pid":4242,"godotVersion":"4.3","run":3}})", true},
    {R"({"hello":{"token":"T","role":"viewer"}})", false},
    {R"({"hello":{"role":"page"}})", false},
    {R"({"invoke":{"id":3,"cmd":"create_chat"}})", true},
    {R"({"invoke":{"id":3.0,"cmd":"create_chat"}})", false},
    {R"({"agentReply":{"id":3.0,"result":1}})", true},
    {R"({"agentReply":{"id":4294967296.0}})", false},
    {R"({"agentReply":{"id":4294967296}})", true},
    {R"({"agentReply":{"id":7e0}})", true},
    {R"({"agentReply":{"id":7.5}})", false},
    {R"({"agentReply":{"id":-1}})", false},
    {R"({"agentReply":{"id":5e9}})", false},
    {R"({"agentReply":{"id":"7"}})", false},
    {R"({"subscribe":{"event":"a","extra":[1,2]}})", true},
    {R"({"subscribe":{"event":"a","event":"b"}})", false},
    {R"({"invoke":[9,"create_chat",{"a":1}]})", true},
    {R"({"invoke":[9]})", false},
    {R"({"invoke":[9,"c",null,4]})", false},
    {" \t\r\n{\"hello\":{\"token\":\"T\",\"role\":\"page\"}} \n", true},
    {R"({"hello":{"token":"T","role":"page"}} x)", false},
    {R"({"hello":{"token":"T","role":"page"},"invoke":{"id":1,"cmd":"a"}})", false},
    {R"({})", false},
    {R"("hello")", false},
    {R"({"Hello":{"token":"T","role":"page"}})", false},
    {R"({"hello":"x"})", false},
    {R"({"unsubscribe":[]})", false},
    // The editor's messages.
    {R"({"editor":{"hello":{"pid":4242,"hwnd":-5}}})", true},
    {R"({"editor":{"hello":{"pid":-1,"hwnd":0}}})", false},
    {R"({"editor":{"hello":{"pid":4242}}})", false},
    {R"({"editor":{"gamePanel":{"x":0,"y":0,"width":640,"height":360,"visible":true}}})", true},
    {R"({"editor":{"gamePanel":{"x":0,"y":0,"width":640,"height":360,"visible":true,"embed":null}}})", false},
    {R"({"editor":{"gamePanel":{"x":0,"y":0,"width":640.0,"height":360,"visible":true}}})", false},
    {R"({"editor":{"gamePanel":[0,0,640,360,true]}})", true},
    {R"({"editor":{"gamePanel":[0,0,640,360]}})", false},
    {R"({"editor":{"stop":{}}})", true},
    {R"({"editor":{"stop":{"x":1}}})", true},
    {R"({"editor":{"stop":[]}})", true},
    {R"({"editor":{"stop":null}})", false},
    {R"({"editor":{"stop":[1]}})", false},
    {R"({"editor":"stop"})", false},
    {R"({"editor":{"agentBegan":{"id":7.0}}})", true},
    {R"({"editor":{"agentBegan":{"id":"7"}}})", false},
    {R"({"editor":{"busy":{}}})", true},
    {R"({"editor":{"busy":{"doing":[{"what":"import","files":3.5}]}}})", true},
    {R"({"editor":{"busy":{"doing":[{"what":"import","files":"3"}]}}})", false},
    {R"({"editor":{"busy":{"doing":[{"files":3}]}}})", false},
    {R"({"editor":{"pluginEnabled":{"id":1}}})", true},
    {R"({"editor":{"nextStep":{"chatId":"c1"}}})", false},
    {R"({"editor":{"nextStep":{"text":"t"}}})", true},
    {R"({"editor":{"webviewFailed":{"kind":2,"exitCode":-9}}})", true},
    {R"({"editor":{"debuggerHold":{"hold":null}}})", true},
    {R"({"editor":{"debuggerHold":{"hold":[1]}}})", true},
    {R"({"editor":{"scriptSync":{"held":true}}})", false},
    {R"({"editor":{"GamePanel":{"x":0,"y":0,"width":1,"height":1,"visible":true}}})", false},
    {R"({"editor":{"stop":{},"alive":{}}})", false},
    {R"({"editor":{"agentReply":{"id":12.0,"result":{"ok":true}}}})", true},
};

TEST(BridgeFrames, ReadsOrRefusesClientMessages) {
    for (const auto& c : kClientFrames) {
        auto r = parse_client_message(c.text);
        EXPECT_EQ(r.has_value(), c.read) << c.text << (r ? "" : " -> " + r.error());
    }
}

TEST(BridgeFrames, NestAtMost127Levels) {
    // The frame's object is level 1 and "invoke" level 2, so n arrays in
    // "args" reach level n + 2.
    const auto nested = [](int arrays) {
        return R"({"invoke":{"id":1,"cmd":"x","args":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
    };
    EXPECT_TRUE(parse_client_message(nested(125)));
    auto deeper = parse_client_message(nested(126));
    ASSERT_FALSE(deeper);
    EXPECT_TRUE(deeper.error().starts_with("recursion limit exceeded")) << deeper.error();
}

TEST(BridgeFrames, ReadsTheFieldsAsDeclared) {
    auto hello = std::get<Hello>(parse_client_message(R"({"hello":{"token":"T","role":"game","run":3,"pid":1}})").value());
    EXPECT_EQ(hello.role, BridgeRole::game);
    EXPECT_EQ(hello.run, 3u);
    EXPECT_FALSE(hello.chat_id);

    auto invoke = std::get<Invoke>(parse_client_message(R"({"invoke":[9,"create_chat",{"a":1}]})").value());
    EXPECT_EQ(invoke.id, 9u);
    EXPECT_EQ(invoke.args.dump(), R"({"a":1})");
    EXPECT_TRUE(std::get<Invoke>(parse_client_message(R"({"invoke":{"id":1,"cmd":"x"}})").value()).args.is_null());

    auto reply = std::get<AgentReply>(parse_client_message(R"({"agentReply":{"id":5,"result":null}})").value());
    EXPECT_FALSE(reply.result);
    EXPECT_FALSE(reply.error);

    auto refused = parse_client_message(R"({"agentReply":{"id":7.5}})");
    EXPECT_NE(refused.error().find("agent reply id is not a whole number"), std::string::npos) << refused.error();

    auto panel = std::get<GamePanel>(
        std::get<EditorEnvelope>(parse_client_message(R"({"editor":{"gamePanel":[0,0,640,360,true]}})").value()).message);
    EXPECT_TRUE(panel.embed);
    EXPECT_FALSE(panel.screen_x);

    auto busy = std::get<EditorBusy>(std::get<EditorEnvelope>(
        parse_client_message(R"({"editor":{"busy":{"doing":[{"what":"import","files":3.5},{"what":"a","files":7.0}]}}})")
            .value()).message);
    ASSERT_EQ(busy.doing.size(), 2u);
    EXPECT_FALSE(busy.doing[0].files);
    EXPECT_EQ(busy.doing[1].files, 7u);
}

TEST(BridgeFrames, RefusesNestingPastTheLimit) {
    auto nested = [](int levels) {
        // The envelope is the first level; the rest nest inside an args value.
        std::string text = R"({"invoke":{"id":1,"cmd":"x","args":)";
        for (int i = 0; i < levels - 2; ++i) text += "[";
        for (int i = 0; i < levels - 2; ++i) text += "]";
        return text + "}}";
    };
    EXPECT_TRUE(parse_client_message(nested(127)).has_value());
    EXPECT_FALSE(parse_client_message(nested(129)).has_value());
}

TEST(BridgeFrames, WritesFramesInTheirOrder) {
    EXPECT_EQ(encode_bridge_frame(HelloAnswer{true, "3.7.8", "app-window"}),
              R"({"hello":{"ok":true,"version":"3.7.8","hostMode":"app-window"}})");
    EXPECT_EQ(encode_bridge_frame(InvokeResult{3, true, std::string(R"({"z":1,"a":"\n"})"), std::nullopt}),
              R"({"result":{"id":3,"ok":true,"json":"{\"z\":1,\"a\":\"\\n\"}"}})");
    EXPECT_EQ(encode_bridge_frame(InvokeResult{3, false, std::nullopt, codec::Json("x: y")}),
              R"({"result":{"id":3,"ok":false,"error":"x: y"}})");
    codec::Json payload = codec::Json::parse(R"({"z":1,"a":2})").value();
    EXPECT_EQ(encode_bridge_frame(EventFrame{"desktop:open_chat", payload}),
              R"({"event":{"name":"desktop:open_chat","payload":{"a":2,"z":1}}})");
    EXPECT_EQ(encode_editor_message(build_agent_request(1, "editor.ping", codec::Json::parse("{}").value())),
              R"({"editor":{"agentRequest":{"id":1,"method":"editor.ping","params":{}}}})");
    EXPECT_EQ(encode_bridge_frame(EventFrame{"e", codec::Json("\x01")}), R"({"event":{"name":"e","payload":"\u0001"}})");
}

TEST(BridgeHttp, ParsesHeadsByTheRules) {
    auto p = parse_request_head("GET /a?b HTTP/1.1\r\nUpgrade: WebSocket\r\nORIGIN: x\r\nOrigin: y\r\n\r\nrest", 64);
    ASSERT_EQ(p.state, HeadParse::complete);
    EXPECT_EQ(p.head.target, "/a?b");
    EXPECT_EQ(p.head.header("origin"), "x");
    EXPECT_EQ(p.length, std::string_view("GET /a?b HTTP/1.1\r\nUpgrade: WebSocket\r\nORIGIN: x\r\nOrigin: y\r\n\r\n").size());
    EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r\nA: b\r\n", 64).state, HeadParse::incomplete);
    EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r", 64).state, HeadParse::incomplete);
    for (std::string_view bad : {"GET / HTTP/2.0\r\n\r\n", "GET  / HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\nA: b\r\n\r\n",
                                 "GET / HTTP/1.1\r\nA b\r\n\r\n", "GET / HTTP/1.1\r\nA\x01: b\r\n\r\n",
                                 "G(T / HTTP/1.1\r\n\r\n"})
        EXPECT_EQ(parse_request_head(bad, 64).state, HeadParse::malformed) << bad;
    EXPECT_TRUE(upgrade_requests_websocket("h2c, websocket"));
    EXPECT_TRUE(upgrade_requests_websocket("WebSocket"));
    EXPECT_FALSE(upgrade_requests_websocket(std::nullopt));
    // RFC 6455's own example.
    EXPECT_EQ(websocket_accept_value(" dGhlIHNhbXBsZSBub25jZQ== "), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

std::string masked(std::uint8_t first, std::string_view payload, std::optional<std::uint64_t> claimed = {}) {
    std::string out(1, static_cast<char>(first));
    std::uint64_t n = claimed.value_or(payload.size());
    if (n < 126) {
        out += static_cast<char>(0x80 | n);
    } else if (n <= 0xffff) {
        out += static_cast<char>(0x80 | 126);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xff);
    } else {
        out += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    }
    const char mask[4] = {1, 2, 3, 4};
    out.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i) out += static_cast<char>(payload[i] ^ mask[i % 4]);
    return out;
}

TEST(BridgeWebSocket, ReadsMaskedFramesAndRefusesTheRest) {
    struct Case {
        std::string bytes;
        WsEvent::Kind kind;
        std::uint16_t code;
        std::string_view what;
    };
    const Case cases[] = {
        {masked(0x81, "hi"), WsEvent::Kind::text, 0, "a text frame"},
        {masked(0x01, "h") + masked(0x80, "i"), WsEvent::Kind::text, 0, "fragments joined"},
        {masked(0x01, "h") + masked(0x89, "p") + masked(0x80, "i"), WsEvent::Kind::ping, 0, "a ping between fragments"},
        {masked(0x82, "\xff"), WsEvent::Kind::binary, 0, "binary is not checked"},
        {std::string("\x81\x02hi"), WsEvent::Kind::failed, kWsProtocolError, "unmasked"},
        {masked(0x81, "\xff\xfe"), WsEvent::Kind::failed, kWsInvalidText, "not UTF-8"},
        {masked(0x81, std::string(17, 'a'), 17), WsEvent::Kind::failed, kWsTooBig, "over the frame size"},
        {masked(0x01, std::string(10, 'a')) + masked(0x80, std::string(10, 'a')), WsEvent::Kind::failed, kWsTooBig,
         "fragments over the message size"},
        {masked(0x81, "", std::uint64_t(1) << 40), WsEvent::Kind::failed, kWsTooBig, "a huge claim, before buffering"},
        {masked(0x80, "x"), WsEvent::Kind::failed, kWsProtocolError, "a continuation of nothing"},
        {masked(0x09, "p"), WsEvent::Kind::failed, kWsProtocolError, "a fragmented ping"},
        {masked(0xC1, "x"), WsEvent::Kind::failed, kWsProtocolError, "a reserved bit"},
        {masked(0x83, "x"), WsEvent::Kind::failed, kWsProtocolError, "an unknown opcode"},
        {masked(0x88, std::string("\x03\xe8", 2) + "bye"), WsEvent::Kind::close, 1000, "a close"},
        {masked(0x81, "hi").substr(0, 5), WsEvent::Kind::need_more, 0, "cut short"},
    };
    for (const auto& c : cases) {
        WsReader reader(16, 16);
        reader.feed(c.bytes);
        auto event = reader.next();
        EXPECT_EQ(event.kind, c.kind) << c.what;
        if (c.kind == WsEvent::Kind::failed || c.kind == WsEvent::Kind::close) {
            EXPECT_EQ(event.close_code, c.code) << c.what;
        }
    }
}

TEST(BridgeStaticFiles, MapsTargetsToAssetPaths) {
    struct Case {
        std::string_view target;
        std::optional<std::string_view> path;
    };
    const Case cases[] = {
        {"/", "index.html"},
        {"/?x=1", "index.html"},
        {"/chat/42", "index.html"},
        {"/bridge", "index.html"},
        {"/settings/", "index.html"},
        {"/assets/logo.png", "assets/logo.png"},
        {"/_expo/static/js/app.js", "_expo/static/js/app.js"},
        {"/_expo/static", "index.html"},
        {"/a%2Fb.js", "a/b.js"},
        {"/x%+5.js", "x\x05.js"},
        {"/a/../index.html", std::nullopt},
        {"/a/%2e%2e/index.html", std::nullopt},
        {"/./index.html", std::nullopt},
        {"/a%5cb.js", std::nullopt},
        {"/x%25y.js", std::nullopt},
        {"/x%zz.js", std::nullopt},
        {"/x%4", std::nullopt},
        {"/x%00.js", std::nullopt},
        {"/x%ff.js", std::nullopt},
        {"?x", std::nullopt},
        {"*", std::nullopt},
        {"http://127.0.0.1/index.html", std::nullopt},
    };
    for (const auto& c : cases) {
        auto path = map_request_path(c.target);
        if (c.path) {
            EXPECT_EQ(path, std::string(*c.path)) << c.target;
        } else {
            EXPECT_FALSE(path) << c.target << " -> " << path.value_or("");
        }
    }
    EXPECT_EQ(cache_control_for("_expo/static/js/a.js"), "public, max-age=31536000, immutable");
    EXPECT_EQ(cache_control_for("index.html"), "no-store");
}

}  // namespace
}  // namespace zembrook::bridge
