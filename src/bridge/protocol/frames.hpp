#pragma once
// The bridge's JSON messages: what a peer sends (`BridgeClientMessage`, with
// the editor add-on's `EditorInbound` inside "editor"), what the bridge
// writes to a peer (`BridgeFrame`) and the requests it sends the editor and
// the game. Every message is one JSON object with exactly one member, named
// for its kind; records are read by the codec kit's strict rules (members in
// any order, unknown ones skipped, a repeated one refused, the positional
// array form accepted, nesting limited).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::bridge {

// ---- field codecs -----------------------------------------------------------

// A request id: any non-negative integer, or a number without fraction up to
// 4294967295 written with a fraction or exponent (7.0, 7e0).
struct RequestIdCodec {
    static bool read(codec::Reader& r, std::uint64_t& v);
    static void write(codec::Writer& w, std::uint64_t v) { w.unsigned_int(v); }
    static codec::Json to_json(std::uint64_t v) { return codec::Json(v); }
    static void ts_type(codec::TsWriter& w) { w.text("number"); }
};

// The busy entry's file count: like a request id, but a number that is not
// whole gives no count instead of refusing the message; null gives none.
struct LenientCountCodec {
    static bool read(codec::Reader& r, std::optional<std::uint64_t>& v);
    static void write(codec::Writer& w, const std::optional<std::uint64_t>& v) {
        if (v) w.unsigned_int(*v);
        else w.null();
    }
    static codec::Json to_json(const std::optional<std::uint64_t>& v) { return v ? codec::Json(*v) : codec::Json(); }
    static void ts_type(codec::TsWriter& w) { w.text("number | null"); }
};

// Reads a std::variant whose alternatives each name their kind in `kKind`:
// an object with exactly one member, that kind's name, whose value is read
// as the alternative's record.
template <class V>
struct OneMemberKindCodec;

template <class... Ts>
struct OneMemberKindCodec<std::variant<Ts...>> {
    using V = std::variant<Ts...>;
    static bool read(codec::Reader& r, V& v) {
        if (!r.begin_map(codec::Expected{"a message of one kind"})) return false;
        bool more = false;
        std::string_view key;
        if (!r.next_key(more, key)) return r.end_map(false);
        if (!more) {
            r.fail("a message names exactly one kind");
            return r.end_map(false);
        }
        bool found = false;
        bool ok = false;
        (
            [&] {
                if (found || key != Ts::kKind) return;
                found = true;
                ok = r.enter_value() && codec::Codec<Ts>::read(r, v.template emplace<Ts>());
            }(),
            ...);
        if (!found) {
            r.fail("unknown message kind");
            return r.end_map(false);
        }
        if (!ok || !r.next_key(more, key)) return r.end_map(false);
        if (more) {
            r.fail("a message names exactly one kind");
            return r.end_map(false);
        }
        return r.end_map(true);
    }
    static void write(codec::Writer& w, const V& v) {
        std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                w.begin_object();
                w.key(M::kKind);
                codec::Codec<M>::write(w, m);
                w.end_object();
            },
            v);
    }
    static codec::Json to_json(const V& v) {
        return std::visit(
            [](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                codec::Json out = codec::Json::Object{};
                out[M::kKind] = codec::Codec<M>::to_json(m);
                return out;
            },
            v);
    }
};

// ---- what peers send ---------------------------------------------------------

enum class BridgeRole { page, editor, game };
ZEMBROOK_ENUM(BridgeRole, {BridgeRole::page, "page"}, {BridgeRole::editor, "editor"}, {BridgeRole::game, "game"});

struct Hello {
    static constexpr std::string_view kKind = "hello";
    std::string token;
    BridgeRole role = BridgeRole::page;
    std::optional<std::string> chat_id;
    std::optional<std::uint64_t> run;
    std::optional<std::string> screen;
};
ZEMBROOK_RECORD(Hello, required<&R::token>("token"), required<&R::role>("role"),
                defaulted<&R::chat_id>("chatId"), defaulted<&R::run>("run"), defaulted<&R::screen>("screen"));

struct Invoke {
    static constexpr std::string_view kKind = "invoke";
    std::uint64_t id = 0;
    std::string cmd;
    codec::Json args;
};
ZEMBROOK_RECORD(Invoke, required<&R::id>("id"), required<&R::cmd>("cmd"), defaulted<&R::args>("args"));

struct EventRef {
    std::string event;
};
ZEMBROOK_RECORD(EventRef, required<&R::event>("event"));

struct Subscribe : EventRef {
    static constexpr std::string_view kKind = "subscribe";
};
ZEMBROOK_RECORD(Subscribe, required<&R::event>("event"));
struct Unsubscribe : EventRef {
    static constexpr std::string_view kKind = "unsubscribe";
};
ZEMBROOK_RECORD(Unsubscribe, required<&R::event>("event"));

struct AgentReply {
    static constexpr std::string_view kKind = "agentReply";
    std::uint64_t id = 0;
    std::optional<codec::Json> result;  // a null result is absent
    std::optional<codec::Json> error;
};

// AgentReply's optional "any" fields: missing or null is absent.
struct OptionalAnyCodec {
    static bool read(codec::Reader& r, std::optional<codec::Json>& v);
    static void write(codec::Writer& w, const std::optional<codec::Json>& v) {
        if (v) w.json(*v);
        else w.null();
    }
    static codec::Json to_json(const std::optional<codec::Json>& v) { return v ? *v : codec::Json(); }
    static void ts_type(codec::TsWriter& w) { w.named("JsonValue", nullptr); }
};
ZEMBROOK_RECORD(AgentReply, required<&R::id, RequestIdCodec>("id"), defaulted<&R::result, OptionalAnyCodec>("result"),
                defaulted<&R::error, OptionalAnyCodec>("error"));

// ---- what the editor add-on sends, inside {"editor": ...} -----------------------

#define ZEMBROOK_EDITOR_KIND(Name, kind) static constexpr std::string_view kKind = kind

struct EditorHello {
    ZEMBROOK_EDITOR_KIND(EditorHello, "hello");
    std::uint32_t pid = 0;
    std::int64_t hwnd = 0;
};
ZEMBROOK_RECORD(EditorHello, required<&R::pid>("pid"), required<&R::hwnd>("hwnd"));

struct GamePanel {
    ZEMBROOK_EDITOR_KIND(GamePanel, "gamePanel");
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    std::optional<std::int32_t> screen_x, screen_y;
    bool embed = true;
};
ZEMBROOK_RECORD(GamePanel, required<&R::x>("x"), required<&R::y>("y"), required<&R::width>("width"),
                required<&R::height>("height"), required<&R::visible>("visible"), defaulted<&R::screen_x>("screenX"),
                defaulted<&R::screen_y>("screenY"), defaulted<&R::embed>("embed"));

struct ScanDone {
    ZEMBROOK_EDITOR_KIND(ScanDone, "scanDone");
    std::uint64_t id = 0;
};
ZEMBROOK_RECORD(ScanDone, required<&R::id>("id"));

struct PluginEnabled {
    ZEMBROOK_EDITOR_KIND(PluginEnabled, "pluginEnabled");
    std::uint64_t id = 0;
    bool enabled = false;
    std::vector<std::string> errors;
};
ZEMBROOK_RECORD(PluginEnabled, required<&R::id>("id"), defaulted<&R::enabled>("enabled"),
                defaulted<&R::errors>("errors"));

struct EditorClosing {
    ZEMBROOK_EDITOR_KIND(EditorClosing, "closing");
};
ZEMBROOK_RECORD(EditorClosing);

struct ViewChanged {
    ZEMBROOK_EDITOR_KIND(ViewChanged, "viewChanged");
    std::optional<std::string> view;
};
ZEMBROOK_RECORD(ViewChanged, defaulted<&R::view>("view"));

struct UiPressed {
    ZEMBROOK_EDITOR_KIND(UiPressed, "uiPressed");
    std::optional<std::string> control, surface;
};
ZEMBROOK_RECORD(UiPressed, defaulted<&R::control>("control"), defaulted<&R::surface>("surface"));

struct EditorPlay {
    ZEMBROOK_EDITOR_KIND(EditorPlay, "play");
    std::optional<std::string> surface, scene, main_scene, user_data;
};
ZEMBROOK_RECORD(EditorPlay, defaulted<&R::surface>("surface"), defaulted<&R::scene>("scene"),
                defaulted<&R::main_scene>("mainScene"), defaulted<&R::user_data>("userData"));

struct EditorStop {
    ZEMBROOK_EDITOR_KIND(EditorStop, "stop");
};
ZEMBROOK_RECORD(EditorStop);

struct SecondWindow {
    ZEMBROOK_EDITOR_KIND(SecondWindow, "secondWindow");
};
ZEMBROOK_RECORD(SecondWindow);

struct NextStep {
    ZEMBROOK_EDITOR_KIND(NextStep, "nextStep");
    std::optional<std::string> chat_id;
    std::string text;
    std::optional<std::string> kind, source;
};
ZEMBROOK_RECORD(NextStep, defaulted<&R::chat_id>("chatId"), required<&R::text>("text"), defaulted<&R::kind>("kind"),
                defaulted<&R::source>("source"));

struct ChatFailed {
    ZEMBROOK_EDITOR_KIND(ChatFailed, "chatFailed");
    std::string code;
};
ZEMBROOK_RECORD(ChatFailed, required<&R::code>("code"));

struct ScriptSyncHoldFailed {
    ZEMBROOK_EDITOR_KIND(ScriptSyncHoldFailed, "scriptSyncHoldFailed");
    std::string why;
};
ZEMBROOK_RECORD(ScriptSyncHoldFailed, required<&R::why>("why"));

struct ScriptSync {
    ZEMBROOK_EDITOR_KIND(ScriptSync, "scriptSync");
    bool held = false, on = false;
};
ZEMBROOK_RECORD(ScriptSync, required<&R::held>("held"), required<&R::on>("on"));

struct ScriptPushed {
    ZEMBROOK_EDITOR_KIND(ScriptPushed, "scriptPushed");
};
ZEMBROOK_RECORD(ScriptPushed);

struct SceneSyncHoldFailed {
    ZEMBROOK_EDITOR_KIND(SceneSyncHoldFailed, "sceneSyncHoldFailed");
    std::string why;
};
ZEMBROOK_RECORD(SceneSyncHoldFailed, required<&R::why>("why"));

struct SceneSync {
    ZEMBROOK_EDITOR_KIND(SceneSync, "sceneSync");
    bool held = false, on = false;
};
ZEMBROOK_RECORD(SceneSync, required<&R::held>("held"), required<&R::on>("on"));

struct SceneEditWithheld {
    ZEMBROOK_EDITOR_KIND(SceneEditWithheld, "sceneEditWithheld");
};
ZEMBROOK_RECORD(SceneEditWithheld);

struct WebviewFailed {
    ZEMBROOK_EDITOR_KIND(WebviewFailed, "webviewFailed");
    std::int64_t kind = 0;
    std::optional<std::int64_t> reason, exit_code;
};
ZEMBROOK_RECORD(WebviewFailed, required<&R::kind>("kind"), defaulted<&R::reason>("reason"),
                defaulted<&R::exit_code>("exitCode"));

struct ChatLoaded {
    ZEMBROOK_EDITOR_KIND(ChatLoaded, "chatLoaded");
    std::uint64_t ms = 0;
    std::optional<std::uint64_t> shown_ms;
};
ZEMBROOK_RECORD(ChatLoaded, required<&R::ms>("ms"), defaulted<&R::shown_ms>("shownMs"));

struct SavedBeforeClose {
    ZEMBROOK_EDITOR_KIND(SavedBeforeClose, "savedBeforeClose");
    std::vector<std::string> unsaved;
};
ZEMBROOK_RECORD(SavedBeforeClose, defaulted<&R::unsaved>("unsaved"));

struct DebuggerHold {
    ZEMBROOK_EDITOR_KIND(DebuggerHold, "debuggerHold");
    std::optional<codec::Json> hold;
};
ZEMBROOK_RECORD(DebuggerHold, defaulted<&R::hold, OptionalAnyCodec>("hold"));

struct AgentBegan {
    ZEMBROOK_EDITOR_KIND(AgentBegan, "agentBegan");
    std::uint64_t id = 0;
};
ZEMBROOK_RECORD(AgentBegan, required<&R::id, RequestIdCodec>("id"));

struct EditorDoing {
    std::string what;
    std::optional<std::uint64_t> files;
    std::optional<std::string> kinds;
};
ZEMBROOK_RECORD(EditorDoing, required<&R::what>("what"), defaulted<&R::files, LenientCountCodec>("files"),
                defaulted<&R::kinds>("kinds"));

struct EditorBusy {
    ZEMBROOK_EDITOR_KIND(EditorBusy, "busy");
    std::vector<EditorDoing> doing;
};
ZEMBROOK_RECORD(EditorBusy, defaulted<&R::doing>("doing"));

struct EditorAlive {
    ZEMBROOK_EDITOR_KIND(EditorAlive, "alive");
};
ZEMBROOK_RECORD(EditorAlive);

struct FocusIn {
    ZEMBROOK_EDITOR_KIND(FocusIn, "focusIn");
};
ZEMBROOK_RECORD(FocusIn);

struct CaptureStarted {
    ZEMBROOK_EDITOR_KIND(CaptureStarted, "captureStarted");
    std::uint32_t pid = 0;
};
ZEMBROOK_RECORD(CaptureStarted, required<&R::pid>("pid"));

struct OpenShip {
    ZEMBROOK_EDITOR_KIND(OpenShip, "openShip");
    std::optional<std::string> section;
};
ZEMBROOK_RECORD(OpenShip, defaulted<&R::section>("section"));

struct PageMessage {
    ZEMBROOK_EDITOR_KIND(PageMessage, "pageMessage");
    std::string message;
    bool front = false;
};
ZEMBROOK_RECORD(PageMessage, required<&R::message>("message"), defaulted<&R::front>("front"));

#undef ZEMBROOK_EDITOR_KIND

// The 30 kinds, in their declared order.
using EditorInbound =
    std::variant<EditorHello, GamePanel, ScanDone, PluginEnabled, EditorClosing, ViewChanged, UiPressed, EditorPlay,
                 EditorStop, SecondWindow, NextStep, ChatFailed, ScriptSyncHoldFailed, ScriptSync, ScriptPushed,
                 SceneSyncHoldFailed, SceneSync, SceneEditWithheld, WebviewFailed, ChatLoaded, SavedBeforeClose,
                 DebuggerHold, AgentReply, AgentBegan, EditorBusy, EditorAlive, FocusIn, CaptureStarted, OpenShip,
                 PageMessage>;

struct EditorEnvelope {
    static constexpr std::string_view kKind = "editor";
    EditorInbound message;
};

}  // namespace zembrook::bridge

namespace zembrook::codec {
template <>
struct Codec<bridge::EditorEnvelope> {
    static bool read(Reader& r, bridge::EditorEnvelope& v) {
        return bridge::OneMemberKindCodec<bridge::EditorInbound>::read(r, v.message);
    }
    static void write(Writer& w, const bridge::EditorEnvelope& v) {
        bridge::OneMemberKindCodec<bridge::EditorInbound>::write(w, v.message);
    }
    static Json to_json(const bridge::EditorEnvelope& v) {
        return bridge::OneMemberKindCodec<bridge::EditorInbound>::to_json(v.message);
    }
};
}  // namespace zembrook::codec

namespace zembrook::bridge {

using BridgeClientMessage = std::variant<Hello, Invoke, Subscribe, Unsubscribe, EditorEnvelope, AgentReply>;

// One text frame from a peer, or why it was refused (no peer sees the text).
Result<BridgeClientMessage> parse_client_message(std::string_view text);

// ---- what the bridge writes -------------------------------------------------------

struct HelloAnswer {
    bool ok = true;
    std::string version;
    std::string host_mode;
};
struct InvokeResult {
    std::uint64_t id = 0;
    bool ok = false;
    std::optional<std::string> json;
    std::optional<codec::Json> error;
};
struct EventFrame {
    std::string name;
    codec::Json payload;
};
using BridgeFrame = std::variant<HelloAnswer, InvokeResult, EventFrame>;

// Compact JSON; free-form values with their members in byte order.
std::string encode_bridge_frame(const BridgeFrame& frame);
// {"agentRequest":{"id":..,"method":..,"params":..}}
codec::Json build_agent_request(std::uint64_t id, std::string_view method, codec::Json params);
// {"editor": message}, compact.
std::string encode_editor_message(codec::Json message);

}  // namespace zembrook::bridge
