#pragma once
// BridgeState: who is connected to the bridge, the pages' subscriptions,
// requests to the editor and the game and their answers, and the editor's
// reports. One per process, an area service of the application; other
// subsystems reach the editor and the game through it.
//
// Three locks: the bridge token's pair (game_token, run_tokens), each its
// own, and the peers lock over everything else. No operation holds two at
// once; the host's listen and unlisten are called with no lock held.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/bridge_limits.hpp"
#include "bridge/protocol/frames.hpp"
#include "codec/json.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::bridge {

using ConnectionId = std::uint64_t;
using Clock = std::chrono::steady_clock;

// ---- a connection's outbound queue ---------------------------------------------

struct OutboundMessage {
    // raw: the rest of a frame a producer began to send itself
    enum class Kind { text, close, pong, raw };
    Kind kind = Kind::text;
    std::string text;                   // text, or the pong's data
    std::optional<std::uint16_t> code;  // close: with or without a code
    std::string reason;
};

// Any thread puts messages in; the connection's writer takes them out. The
// queue never makes a producer wait: past `max_bytes` what is queued is
// dropped and a close 1008 takes its place. Once the writer stops (or a close
// was taken) everything put in is dropped.
//
// While the writer is idle and nothing waits, a producer sends its frame on
// the socket itself without blocking (under the queue's lock, so frames keep
// their order); what the socket does not take goes to the writer. That spares
// a request the hop through the bridge thread.
class OutboundQueue {
public:
    explicit OutboundQueue(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // False when the queue is closed and the message was dropped.
    bool push(OutboundMessage message);
    bool push_text(std::string text) { return push({OutboundMessage::Kind::text, std::move(text), {}, {}}); }
    bool push_close(std::optional<std::uint16_t> code = {}, std::string reason = {}) {
        return push({OutboundMessage::Kind::close, {}, code, std::move(reason)});
    }

    // The writer's side. pop() marks a message in flight until written().
    std::optional<OutboundMessage> pop();
    void written();
    // The connection's non-blocking socket, for producers' own sends.
    void allow_direct_sends(int fd);
    void close();
    bool closed() const;
    // Called (outside the lock) when a message arrives in an empty queue.
    void set_wake(std::function<void()> wake);

private:
    mutable std::mutex mutex_;  // guards everything below
    std::deque<OutboundMessage> items_;
    std::size_t bytes_ = 0;
    std::size_t max_bytes_;
    bool closed_ = false;
    bool in_flight_ = false;
    int direct_fd_ = -1;
    std::function<void()> wake_;
};
using Outbound = std::shared_ptr<OutboundQueue>;

// ---- the program side ------------------------------------------------------------

struct BridgeAsset {
    std::string body;
    std::string content_type;
};

// A command's answer for a page: JSON text, raw bytes, or an error value.
struct InvokeAnswer {
    enum class Kind { json, raw, error };
    Kind kind = Kind::error;
    std::string json;    // json: the answer's text
    codec::Json error;   // error: the value
};

// Called at most once; a responder dropped uncalled answers
// "bridge_invoke_dropped".
class InvokeResponder {
public:
    explicit InvokeResponder(std::function<void(InvokeAnswer)> deliver) : deliver_(std::move(deliver)) {}
    InvokeResponder(InvokeResponder&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}
    InvokeResponder& operator=(InvokeResponder&&) = delete;
    ~InvokeResponder();
    void operator()(InvokeAnswer answer);

private:
    std::function<void(InvokeAnswer)> deliver_;
};

class BridgeHost {
public:
    virtual ~BridgeHost() = default;
    virtual std::string host_version() = 0;
    virtual std::string host_mode() = 0;
    virtual std::optional<BridgeAsset> find_asset(std::string_view path) = 0;
    virtual void invoke_command(std::string name, codec::Json args, InvokeResponder responder) = 0;
    // The handler gets each emitted payload as JSON text; 0 when refused.
    virtual std::uint64_t listen_any(std::string name, std::function<void(std::string_view)> handler) = 0;
    virtual void unlisten(std::uint64_t id) = 0;
    // The open embedded editor (its project folder and the chat it was
    // opened for), and the project the program started an editor process
    // for: the editor host's records.
    virtual std::optional<std::pair<std::string, std::string>> open_editor() { return std::nullopt; }
    virtual std::optional<std::string> editor_project_for_pid(std::uint32_t) { return std::nullopt; }
};

inline constexpr std::string_view kAppWindowHostMode = "app-window";
inline constexpr std::string_view kEditorDockHostMode = "editor-dock";

// The host of a bridge that could not start: the version and the
// main-window host text, no files, "bridge_unavailable" for every command,
// no listeners.
std::shared_ptr<BridgeHost> dormant_bridge_host(std::string version);

// ---- editor records and events ---------------------------------------------------

struct EditorIdentity {
    std::uint32_t pid = 0;
    std::int64_t hwnd = 0;
};

struct DoingEntry {
    std::string what;
    std::optional<std::uint64_t> files;
    std::optional<std::string> kinds;
    Clock::time_point since;
};

struct DoingSnapshot {
    std::string what;
    std::optional<std::uint64_t> files;
    std::optional<std::string> kinds;
    Clock::duration lasted{};
};

struct EditorBusyEvent {
    std::vector<DoingSnapshot> doing;
};
struct EditorDisconnected {};

// What subscribers to the editor hear, in the editor's order: its messages
// (a game panel's screen position only as a pair), the new busy list, and
// the end of its connection.
using EditorEvent =
    std::variant<EditorHello, GamePanel, ScanDone, PluginEnabled, EditorClosing, ViewChanged, UiPressed, EditorPlay,
                 EditorStop, SecondWindow, NextStep, ChatFailed, ScriptSyncHoldFailed, ScriptSync, ScriptPushed,
                 SceneSyncHoldFailed, SceneSync, SceneEditWithheld, WebviewFailed, ChatLoaded, SavedBeforeClose,
                 EditorBusyEvent, FocusIn, CaptureStarted, OpenShip, PageMessage, EditorDisconnected>;

// One subscriber's queue; dropping it unsubscribes at the next event.
class EditorEventQueue {
public:
    void push(EditorEvent event);
    std::optional<EditorEvent> pop_for(Clock::duration wait);

private:
    std::mutex mutex_;  // guards items_
    std::condition_variable changed_;
    std::deque<EditorEvent> items_;
};

// ---- requests ----------------------------------------------------------------------

struct RequestTarget {
    enum class Kind { editor, game, run };
    Kind kind = Kind::editor;
    std::uint64_t run = 0;
    static RequestTarget editor() { return {Kind::editor, 0}; }
    static RequestTarget game() { return {Kind::game, 0}; }
    static RequestTarget of_run(std::uint64_t run) { return {Kind::run, run}; }
};

struct BridgeError {
    enum class Kind { not_connected, closed, timed_out, answered };
    Kind kind = Kind::closed;
    codec::Json value;  // answered: the reply's error
    // "NotConnected", "Closed", "TimedOut", "Answered(<value>)"
    std::string log_text() const;
};

struct RequestOutcome {
    enum class Kind { replied, failed, stopped };
    Kind kind = Kind::failed;
    codec::Json result;
    BridgeError error;
    static RequestOutcome replied(codec::Json v) { return {Kind::replied, std::move(v), {}}; }
    static RequestOutcome failed(BridgeError e) { return {Kind::failed, {}, std::move(e)}; }
};

// A reply that is an object gains "answeredLate": true.
RequestOutcome mark_answered_late(RequestOutcome outcome);
// The "result" frame for a page's invoke.
InvokeResult invoke_result_frame(std::uint64_t id, const InvokeAnswer& answer);

using StopCheck = std::function<bool()>;
inline bool never_stop() { return false; }

// ---- the state ---------------------------------------------------------------------

struct ChatPageStatus {
    enum class Kind { unknown, open, closed };
    Kind kind = Kind::unknown;
    std::uint64_t closes = 0;
    Clock::duration shown_for{};
    Clock::duration since_close{};
};

class BridgeState final : public ipc::AreaService, public std::enable_shared_from_this<BridgeState> {
public:
    using Now = std::function<Clock::time_point()>;

    BridgeState(std::string token, std::uint16_t port, std::shared_ptr<BridgeHost> host, BridgeLimits limits = {},
                Now now = &Clock::now);

    // Fixed at creation. A dormant bridge has port 0 and no token.
    const std::string& token() const { return token_; }
    std::uint16_t port() const { return port_.load(); }
    BridgeHost& host() const { return *host_; }
    const BridgeLimits& limits() const { return limits_; }
    Clock::time_point now() const { return now_(); }
    // Why the bridge could not start, on a dormant bridge.
    std::optional<std::string> start_error;

    // The accept loop ended: nothing listens on the port any more.
    void stop_claiming_port() { port_.store(0); }

    // Tokens.
    bool check_hello_token(const Hello& hello);
    std::string issue_game_token();
    std::string issue_run_token(std::uint64_t run);
    void end_run(std::uint64_t run);
    std::optional<Clock::duration> game_token_age();

    // Connections.
    ConnectionId next_connection_id();
    void register_page(ConnectionId id, Outbound outbound, std::optional<std::string> chat_id,
                       std::optional<std::string> screen);
    Outbound register_editor(ConnectionId id, Outbound outbound);
    Outbound register_game(ConnectionId id, Outbound outbound);
    Outbound register_run_game(std::uint64_t run, ConnectionId id, Outbound outbound);
    void subscribe_page_event(ConnectionId id, std::string_view name);
    void unsubscribe_page_event(ConnectionId id, std::string_view name);
    void drop_page_connection(ConnectionId id);
    void drop_editor_connection(ConnectionId id);
    void drop_game_connection(ConnectionId id);
    void drop_run_game_connection(std::uint64_t run, ConnectionId id);

    // Requests and replies.
    RequestOutcome request_editor_plugin(RequestTarget target, std::string_view method, codec::Json params,
                                         Clock::duration limit, const StopCheck& stop = never_stop);
    void deliver_agent_reply(ConnectionId from, const AgentReply& reply);
    void handle_editor_message(ConnectionId from, const EditorInbound& message);

    // What other subsystems read.
    bool editor_connected();
    bool game_connected();
    bool run_game_connected(std::uint64_t run);
    std::size_t page_count();
    std::optional<EditorIdentity> editor_identity();
    std::vector<DoingSnapshot> editor_busy_list();
    std::optional<codec::Json> editor_debugger_hold();
    std::optional<Clock::duration> editor_last_seen_age();
    bool editor_closing(std::uint32_t pid);
    bool page_shows_screen(std::string_view screen);
    ChatPageStatus chat_page_status(std::string_view chat_id);
    // When the editor began the request (its "agentBegan"), if it has.
    std::optional<Clock::time_point> request_began_at(std::uint64_t request_id);
    bool send_to_editor(codec::Json message);
    std::shared_ptr<EditorEventQueue> subscribe_editor_events();
    // Listener ids held for page subscriptions, by event name.
    std::map<std::string, std::uint64_t> event_listeners();

    static bool is_valid_event_name(std::string_view name);

private:
    struct PageConnection {
        std::optional<std::string> chat_id;
        std::optional<std::string> screen;
        Outbound outbound;
        std::set<std::string, std::less<>> subscriptions;
    };
    struct ChatPagePresence {
        std::uint64_t open_pages = 0;
        std::uint64_t closes = 0;
        std::optional<std::pair<Clock::duration, Clock::time_point>> last_close;
        std::optional<Clock::time_point> open_since;
    };
    struct PeerLink {
        ConnectionId connection = 0;
        Outbound outbound;
    };
    struct EditorPeer {
        std::optional<EditorIdentity> identity;
        std::vector<DoingEntry> doing;
        Clock::time_point last_seen;
        std::optional<codec::Json> debugger_hold;
        PeerLink link;
    };
    struct AnswerSlot;
    struct Waiter {
        std::shared_ptr<AnswerSlot> slot;
        std::uint64_t id = 0;
    };
    struct DedupKey {
        std::string method;
        codec::Json params;
    };
    struct PendingRequest {
        std::vector<Waiter> waiters;
        std::optional<DedupKey> dedup;
        std::optional<Clock::time_point> began_at;
        ConnectionId connection = 0;
    };
    struct LateReply {
        RequestOutcome outcome;
        DedupKey key;
        Clock::time_point arrived_at;
        ConnectionId connection = 0;
    };

    // Under the peers lock.
    void forget_connection_requests(ConnectionId id);
    void send_editor_event(EditorEvent event);
    std::vector<std::uint64_t> release_unheld_listeners(const std::set<std::string, std::less<>>& names);
    void deliver_event(std::string_view name, std::string_view payload_json);

    const std::string token_;
    std::atomic<std::uint16_t> port_;
    const std::shared_ptr<BridgeHost> host_;
    const BridgeLimits limits_;
    const Now now_;

    std::mutex game_token_mutex_;  // guards game_token_
    std::optional<std::pair<std::string, Clock::time_point>> game_token_;
    std::mutex run_tokens_mutex_;  // guards run_tokens_
    std::map<std::uint64_t, std::string> run_tokens_;

    std::mutex peers_;  // the peers lock: guards everything below
    std::optional<EditorPeer> editor_;
    std::vector<std::weak_ptr<EditorEventQueue>> editor_subscribers_;
    std::deque<LateReply> late_replies_;
    std::optional<std::uint32_t> closing_editor_pid_;
    std::map<ConnectionId, PageConnection> pages_;
    std::map<std::string, ChatPagePresence, std::less<>> chat_pages_;
    std::map<std::string, std::uint64_t, std::less<>> event_listeners_;
    std::optional<PeerLink> game_;
    std::map<std::uint64_t, PeerLink> run_games_;
    std::map<std::uint64_t, PendingRequest> pending_;
    std::uint64_t last_connection_id_ = 0;
    std::uint64_t last_request_id_ = 0;
    std::uint64_t last_waiter_id_ = 0;
};

// The process-wide bridge: set once by start-up (a started or a dormant
// bridge); empty before, when every caller treats the editor and the game as
// not connected.
void publish_bridge(std::shared_ptr<BridgeState> state);
std::shared_ptr<BridgeState> published_bridge();

// 32 random bytes as 64 lower-case hexadecimal digits; empty when the system
// has no random bytes.
std::string new_bridge_token();

}  // namespace zembrook::bridge
