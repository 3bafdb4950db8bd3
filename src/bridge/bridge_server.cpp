#include "bridge/bridge_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <list>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "base/named_thread.hpp"
#include "base/os_error.hpp"
#include "bridge/page_grants.hpp"
#include "bridge/protocol/http_head.hpp"
#include "bridge/protocol/websocket_frames.hpp"
#include "bridge/static_files.hpp"
#include "ipc/dispatcher.hpp"

namespace zembrook::bridge {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using asio::awaitable;
using boost::system::error_code;

auto with(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

struct Connection;

// Where a connection stands on its way to a hello. Connections that have not
// proved themselves have a small quota of their own; when a newer one
// arrives at the full quota, the oldest of the earliest stage is closed, so
// plain connections can neither hold the port nor push out a peer that has
// already sent its request.
enum class Proof { silent, talking, upgraded, proven, closed };
constexpr std::size_t kUnprovenStages = 3;  // silent, talking, upgraded

// What the accept loop shares with its connections; all of it is touched on
// the bridge thread only.
struct Server {
    std::shared_ptr<BridgeState> state;
    std::array<std::list<Connection*>, kUnprovenStages> unproven;
    std::size_t proven = 0;

    std::size_t unproven_count() const {
        std::size_t n = 0;
        for (const auto& stage : unproven) n += stage.size();
        return n;
    }
    void close_oldest_unproven();
};

struct Connection {
    Connection(tcp::socket s, std::shared_ptr<Server> server) : socket(std::move(s)), server(std::move(server)) {
        enter(Proof::silent);
    }
    ~Connection() { leave(); }
    tcp::socket socket;
    std::shared_ptr<Server> server;
    Proof proof = Proof::closed;
    std::list<Connection*>::iterator place;
    BridgeState& state() { return *server->state; }
    const BridgeLimits& limits() { return server->state->limits(); }

    // Moves on to a later stage; a connection closed for a newer one stays closed.
    void advance(Proof next) {
        if (proof == Proof::closed || next <= proof) return;
        leave();
        enter(next);
    }
    // Counts the connection among the peers, when there is room.
    bool prove() {
        if (proof == Proof::closed || server->proven >= limits().connections) return false;
        leave();
        enter(Proof::proven);
        return true;
    }
    // The session is over: its socket may still await the peer's close, but
    // it no longer holds a peer's place.
    void retire() { leave(); }
    void close_for_newer() {
        leave();
        error_code ec;
        socket.close(ec);  // every pending and later operation fails at once
    }

private:
    void enter(Proof next) {
        proof = next;
        if (next == Proof::proven) ++server->proven;
        else if (next != Proof::closed) {
            auto& stage = server->unproven[static_cast<std::size_t>(next)];
            place = stage.insert(stage.end(), this);
        }
    }
    void leave() {
        if (proof == Proof::proven) --server->proven;
        else if (proof != Proof::closed) server->unproven[static_cast<std::size_t>(proof)].erase(place);
        proof = Proof::closed;
    }
};

void Server::close_oldest_unproven() {
    for (auto& stage : unproven) {
        if (stage.empty()) continue;
        stage.front()->close_for_newer();
        return;
    }
}

// Cancels the socket's operations when the time is up.
class Deadline {
public:
    Deadline(tcp::socket& socket, Clock::duration after) : timer_(socket.get_executor()) {
        timer_.expires_after(after);
        timer_.async_wait([&socket, expired = expired_](error_code ec) {
            if (ec || *expired == 2) return;
            *expired = 1;
            error_code ignored;
            socket.cancel(ignored);
        });
    }
    ~Deadline() {
        if (*expired_ == 0) *expired_ = 2;
        timer_.cancel();
    }
    bool expired() const { return *expired_ == 1; }

private:
    asio::steady_timer timer_;
    std::shared_ptr<int> expired_ = std::make_shared<int>(0);  // 0 armed, 1 fired, 2 disarmed
};

// GCC 12 mishandles temporaries made inside a co_await expression: every
// awaited call here takes named values only.
awaitable<bool> write_all(tcp::socket& socket, const std::string& bytes) {
    error_code ec;
    co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), with(ec));
    co_return !ec;
}

constexpr std::chrono::seconds kClosingWriteTime{2};  // a refusal's close frame, and the drain after a reply

// After a reply: the write side is shut down, and what the peer still sends
// is read away for a moment so that closing does not reset the connection
// before the peer has read the reply.
awaitable<void> finish_reply(Connection& c) {
    error_code ec;
    c.socket.shutdown(tcp::socket::shutdown_send, ec);
    Deadline deadline(c.socket, kClosingWriteTime);
    char sink[4096];
    for (std::size_t drained = 0; drained < 65536;) {
        std::size_t n = co_await c.socket.async_read_some(asio::buffer(sink), with(ec));
        if (ec) break;
        drained += n;
    }
    c.socket.close(ec);
}

enum class HeadEnd { read, malformed, gone };

awaitable<HeadEnd> read_request_head(Connection& c, RequestHead& head, std::string& rest) {
    const auto& limits = c.limits();
    Deadline deadline(c.socket, limits.head_time);
    std::string buffer;
    std::string chunk(limits.head_read, '\0');
    for (;;) {
        error_code ec;
        std::size_t n = co_await c.socket.async_read_some(asio::buffer(chunk), with(ec));
        if (ec || n == 0 || deadline.expired()) co_return HeadEnd::gone;
        c.advance(Proof::talking);
        buffer.append(chunk.data(), n);
        auto parsed = parse_request_head(buffer, limits.head_headers);
        if (parsed.state == HeadParse::malformed) co_return HeadEnd::malformed;
        if (parsed.state == HeadParse::incomplete) {
            if (buffer.size() <= limits.head_bytes) continue;
            co_return HeadEnd::malformed;
        }
        if (parsed.length > limits.head_bytes) co_return HeadEnd::malformed;
        head = std::move(parsed.head);
        rest = buffer.substr(parsed.length);
        co_return HeadEnd::read;
    }
}

// ---- a WebSocket session ----------------------------------------------------------

struct Session {
    std::shared_ptr<Connection> connection;
    WsReader reader;
    Outbound outbound;  // once the writer runs, the only way to the socket
    std::shared_ptr<std::atomic<std::size_t>> invokes = std::make_shared<std::atomic<std::size_t>>(0);
    std::string chunk = std::string(65536, '\0');
    std::size_t read_size = 0;                // one socket read: small until the hello
    const Deadline* hello_deadline = nullptr;  // while awaiting the hello
};

// Sends a frame: through the writer once it runs, else directly.
awaitable<bool> send_now(Session& s, const OutboundMessage& message) {
    if (s.outbound) co_return s.outbound->push(message);
    std::string bytes = message.kind == OutboundMessage::Kind::close
                            ? ws_close_frame(message.code, message.reason)
                            : ws_frame(message.kind == OutboundMessage::Kind::pong ? WsOpcode::pong : WsOpcode::text,
                                       message.text);
    co_return co_await write_all(s.connection->socket, bytes);
}

// The next message, pings answered and pongs passed over. `failed` with a
// code when the stream broke; with code 0 when it ended or could not be read.
awaitable<WsEvent> next_peer_message(Session& s) {
    std::string& chunk = s.chunk;
    for (;;) {
        // The hello's limit holds whatever the peer keeps sending: a read
        // that completed at once is not cancelled, so the limit is looked at
        // before every read and every answer.
        if (s.hello_deadline && s.hello_deadline->expired()) co_return WsEvent{WsEvent::Kind::failed, {}, 0};
        auto event = s.reader.next();
        switch (event.kind) {
            case WsEvent::Kind::need_more: {
                error_code ec;
                std::size_t n =
                    co_await s.connection->socket.async_read_some(asio::buffer(chunk.data(), s.read_size), with(ec));
                if (ec || n == 0) co_return WsEvent{WsEvent::Kind::failed, {}, 0};
                s.reader.feed(std::string_view(chunk.data(), n));
                continue;
            }
            case WsEvent::Kind::ping: {
                const OutboundMessage pong{OutboundMessage::Kind::pong, std::move(event.data), {}, {}};
                (void)co_await send_now(s, pong);
                continue;
            }
            case WsEvent::Kind::pong:
                continue;
            default:
                co_return event;
        }
    }
}

// However the writer ends (also when the run time is dropped with it
// suspended), its queue is closed first: no producer sends on a socket that
// is about to close.
struct CloseQueueOnExit {
    Outbound queue;
    ~CloseQueueOnExit() { queue->close(); }
};

awaitable<void> run_connection_writer(std::shared_ptr<Connection> c, Outbound queue) {
    CloseQueueOnExit guard{queue};
    auto signal = std::make_shared<asio::steady_timer>(c->socket.get_executor(), asio::steady_timer::time_point::max());
    auto executor = c->socket.get_executor();
    queue->set_wake([executor, weak = std::weak_ptr(signal)] {
        asio::post(executor, [weak] {
            if (auto timer = weak.lock()) timer->cancel();
        });
    });
    queue->allow_direct_sends(c->socket.native_handle());
    for (;;) {
        auto message = queue->pop();
        if (!message) {
            error_code ec;
            co_await signal->async_wait(with(ec));
            continue;
        }
        bool close = message->kind == OutboundMessage::Kind::close;
        std::string bytes;
        switch (message->kind) {
            case OutboundMessage::Kind::close: bytes = ws_close_frame(message->code, message->reason); break;
            case OutboundMessage::Kind::pong: bytes = ws_frame(WsOpcode::pong, message->text); break;
            case OutboundMessage::Kind::text: bytes = ws_frame(WsOpcode::text, message->text); break;
            case OutboundMessage::Kind::raw: bytes = std::move(message->text); break;
        }
        if (!co_await write_all(c->socket, bytes) || close) break;
        queue->written();
    }
    queue->close();
    error_code ec;
    c->socket.shutdown(tcp::socket::shutdown_send, ec);
    // The session is over from our side; a peer that never answers the close
    // does not keep the connection.
    asio::steady_timer grace(c->socket.get_executor(), c->limits().closing_grace);
    co_await grace.async_wait(with(ec));
    c->socket.cancel(ec);
}

void spawn_page_invoke(Session& s, Invoke invoke) {
    auto& state = s.connection->state();
    auto queue = s.outbound;
    auto reply = [queue, id = invoke.id](const InvokeAnswer& answer) {
        queue->push_text(encode_bridge_frame(invoke_result_frame(id, answer)));
    };
    if (!page_may_call(invoke.cmd)) {
        // A name the program does not know keeps the command surface's text.
        auto text = ipc::find_command(invoke.cmd) ? std::string(kCommandNotAllowed) : ipc::unknown_command_text(invoke.cmd);
        reply({InvokeAnswer::Kind::error, {}, codec::Json(text)});
        return;
    }
    if (s.invokes->load() >= state.limits().page_invokes) {
        reply({InvokeAnswer::Kind::error, {}, codec::Json("bridge_invoke_busy")});
        return;
    }
    ++*s.invokes;
    codec::Json args = invoke.args.is_null() ? codec::Json(codec::Json::Object{}) : std::move(invoke.args);
    // The host only hands the call on (to the main thread), so starting it
    // here never holds up the bridge's sockets.
    state.host().invoke_command(std::move(invoke.cmd), std::move(args),
                                InvokeResponder([reply, invokes = s.invokes](InvokeAnswer answer) {
                                    --*invokes;
                                    reply(answer);
                                }));
}

awaitable<void> run_session(std::shared_ptr<Connection> c, const std::string& rest) {
    auto& state = c->state();
    const auto& limits = c->limits();
    // Until the hello, a peer may have only a few KiB read, framed or joined.
    Session s{c, WsReader(limits.hello_bytes, limits.hello_bytes), nullptr};
    s.read_size = std::min(limits.hello_bytes, s.chunk.size());
    s.reader.feed(rest);

    std::optional<Hello> hello;
    {
        Deadline deadline(c->socket, limits.hello_time);
        s.hello_deadline = &deadline;
        auto first = co_await next_peer_message(s);
        s.hello_deadline = nullptr;
        if (!deadline.expired() && first.kind == WsEvent::Kind::text) {
            auto message = parse_client_message(first.data);
            if (message && std::holds_alternative<Hello>(*message) && state.check_hello_token(std::get<Hello>(*message)))
                hello = std::get<Hello>(std::move(*message));
        }
    }
    const bool admitted = hello && c->prove();
    if (!admitted) {
        const OutboundMessage refused = hello
            ? OutboundMessage{OutboundMessage::Kind::close, {}, std::uint16_t(kWsTryAgainLater), "bridge_full"}
            : OutboundMessage{OutboundMessage::Kind::close, {}, std::uint16_t(4001), "hello_refused"};
        {
            Deadline deadline(c->socket, kClosingWriteTime);
            (void)co_await send_now(s, refused);
        }
        co_await finish_reply(*c);
        co_return;
    }
    s.reader.set_limits(limits.frame_bytes, limits.message_bytes);
    s.read_size = s.chunk.size();
    const OutboundMessage answer{
        OutboundMessage::Kind::text,
        encode_bridge_frame(HelloAnswer{true, state.host().host_version(), state.host().host_mode()}), {}, {}};
    if (!co_await send_now(s, answer)) co_return;

    s.outbound = std::make_shared<OutboundQueue>(c->limits().queued_bytes);
    asio::co_spawn(c->socket.get_executor(), run_connection_writer(c, s.outbound), asio::detached);
    const ConnectionId id = state.next_connection_id();
    const BridgeRole role = hello->role;
    switch (role) {
        case BridgeRole::page:
            state.register_page(id, s.outbound, hello->chat_id, hello->screen);
            break;
        case BridgeRole::editor:
            if (auto replaced = state.register_editor(id, s.outbound)) replaced->push_close(4002, "editor_replaced");
            break;
        case BridgeRole::game: {
            auto replaced = hello->run ? state.register_run_game(*hello->run, id, s.outbound)
                                       : state.register_game(id, s.outbound);
            if (replaced) replaced->push_close(4002, "game_replaced");
            break;
        }
    }

    for (;;) {
        auto event = co_await next_peer_message(s);
        if (event.kind == WsEvent::Kind::failed) {
            if (event.close_code) s.outbound->push_close(event.close_code, {});
            break;
        }
        if (event.kind == WsEvent::Kind::close) break;
        if (event.kind != WsEvent::Kind::text) continue;  // binary messages are ignored
        auto message = parse_client_message(event.data);
        if (role == BridgeRole::page) {
            if (!message) continue;
            if (auto invoke = std::get_if<Invoke>(&*message)) spawn_page_invoke(s, std::move(*invoke));
            else if (auto sub = std::get_if<Subscribe>(&*message)) state.subscribe_page_event(id, sub->event);
            else if (auto unsub = std::get_if<Unsubscribe>(&*message)) state.unsubscribe_page_event(id, unsub->event);
        } else if (role == BridgeRole::editor) {
            if (message)
                if (auto editor = std::get_if<EditorEnvelope>(&*message)) state.handle_editor_message(id, editor->message);
        } else {
            auto reply = message ? std::get_if<AgentReply>(&*message) : nullptr;
            if (!reply) {
                s.outbound->push_close(4004, "game_frame_refused");
                break;
            }
            state.deliver_agent_reply(id, *reply);
        }
    }

    switch (role) {
        case BridgeRole::page: state.drop_page_connection(id); break;
        case BridgeRole::editor: state.drop_editor_connection(id); break;
        case BridgeRole::game:
            if (hello->run) state.drop_run_game_connection(*hello->run, id);
            else state.drop_game_connection(id);
            break;
    }
    c->retire();
    s.outbound->push_close();
}

// A peer that never reads its reply does not keep the connection.
awaitable<void> reply_status(Connection& c, std::string_view status) {
    const std::string bytes = status_reply(status);
    {
        Deadline deadline(c.socket, c.limits().reply_time);
        (void)co_await write_all(c.socket, bytes);
    }
    co_await finish_reply(c);
}

awaitable<void> serve_bridge_connection(std::shared_ptr<Connection> c) {
    RequestHead head;
    std::string rest;
    const HeadEnd end = co_await read_request_head(*c, head, rest);
    if (end == HeadEnd::gone) co_return;
    if (end == HeadEnd::malformed) co_return co_await reply_status(*c, "400 Bad Request");
    if (head.method != "GET") co_return co_await reply_status(*c, "404 Not Found");
    std::string_view path = std::string_view(head.target).substr(0, head.target.find_first_of("?#"));
    if (path == "/bridge" && upgrade_requests_websocket(head.header("Upgrade"))) {
        if (auto origin = head.header("Origin");
            origin && *origin != "http://127.0.0.1:" + std::to_string(c->state().port()))
            co_return co_await reply_status(*c, "403 Forbidden");
        auto key = head.header("Sec-WebSocket-Key");
        if (!key) co_return co_await reply_status(*c, "400 Bad Request");
        const std::string upgraded = upgrade_reply(websocket_accept_value(*key));
        if (!co_await write_all(c->socket, upgraded)) co_return;
        c->advance(Proof::upgraded);
        co_await run_session(c, rest);
        co_return;
    }
    // The interface is the program's only under its own names: a page on
    // another name that resolves to this address never reads it.
    auto host = head.header("Host");
    if (!host) co_return co_await reply_status(*c, "400 Bad Request");
    if (!host_names_bridge(host, c->state().port())) co_return co_await reply_status(*c, "403 Forbidden");
    auto asset_path = map_request_path(head.target);
    auto asset = asset_path ? find_bridge_asset(*asset_path, c->state().host()) : std::nullopt;
    if (!asset) co_return co_await reply_status(*c, "404 Not Found");
    const std::string file_head = file_reply_head(asset->content_type, asset->body.size(), cache_control_for(*asset_path));
    {
        Deadline deadline(c->socket, c->limits().reply_time);
        if (co_await write_all(c->socket, file_head))
            (void)co_await write_all(c->socket, asset->body);
    }
    co_await finish_reply(*c);
}

// ---- the accept loop --------------------------------------------------------------

enum class AcceptFailure { retry, back_off, listener_gone };

// accept(2) on Linux also reports a queued connection's own network errors;
// those, and a peer that left before it was taken, are retried at once.
// Running out of descriptors or kernel memory leaves the connection queued
// and the listener readable, so an immediate retry would spin until something
// else frees them; an unknown error is treated the same way.
AcceptFailure classify_accept_error(int error) {
    switch (error) {
        case EAGAIN:
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return AcceptFailure::retry;
        case EBADF:
        case EINVAL:
        case ENOTSOCK:
            return AcceptFailure::listener_gone;
        default:
            return AcceptFailure::back_off;
    }
}

void report_accept_failure(int error) {
    std::fprintf(stderr, "bridge_accept_failed:%s\n", os_error_text(error).c_str());
}

awaitable<void> run_bridge_listener(std::shared_ptr<Server> server, int listener_fd, asio::io_context& io) {
    tcp::acceptor acceptor(io);
    error_code ec;
    acceptor.assign(tcp::v4(), listener_fd, ec);
    if (ec) {
        std::fprintf(stderr, "bridge_listen_failed:%s\n", os_error_text(ec.value()).c_str());
        ::close(listener_fd);
        co_return;
    }
    const auto first_delay = server->state->limits().accept_pause;
    auto delay = first_delay;
    bool failing = false;
    asio::steady_timer pause(io);
    for (;;) {
        co_await acceptor.async_wait(tcp::acceptor::wait_read, with(ec));
        // Accepted sockets are close-on-exec, so the editor and games the
        // program starts never inherit a peer's connection.
        int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            int error = errno;
            auto kind = classify_accept_error(error);
            if (kind == AcceptFailure::retry) continue;
            if (kind == AcceptFailure::listener_gone) {
                report_accept_failure(error);
                co_return;
            }
            if (!failing) report_accept_failure(error);
            failing = true;
            pause.expires_after(delay);
            co_await pause.async_wait(with(ec));
            delay = std::min<std::chrono::milliseconds>(delay * 2, std::chrono::seconds(1));
            continue;
        }
        failing = false;
        delay = first_delay;
        // At the full quota of unproven connections the oldest of the
        // earliest stage makes room: every newcomer gets its chance to say
        // hello, and a flood of plain connections only churns among itself.
        if (server->unproven_count() >= server->state->limits().unproven_connections) {
            if (server->state->limits().unproven_connections == 0) {
                ::close(fd);
                continue;
            }
            server->close_oldest_unproven();
        }
        tcp::socket socket(io);
        socket.assign(tcp::v4(), fd, ec);
        if (ec) {
            ::close(fd);
            report_accept_failure(ec.value());
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);  // a failure costs latency only
        asio::co_spawn(io, serve_bridge_connection(std::make_shared<Connection>(std::move(socket), server)),
                       asio::detached);
    }
}

}  // namespace

void run_bridge_thread(int listener_fd, std::shared_ptr<BridgeState> state) {
    asio::io_context io(1);
    auto server = std::make_shared<Server>();
    server->state = state;
    asio::co_spawn(io, run_bridge_listener(server, listener_fd, io), [&io, state](std::exception_ptr) {
        // Nothing listens any more: the port is no longer the bridge's, and
        // the connections go with the run time.
        state->stop_claiming_port();
        io.stop();
    });
    io.run();
}

Status start_bridge_thread(int listener_fd, std::shared_ptr<BridgeState> state) {
    auto thread = spawn_named_thread("zembrook-bridge", [listener_fd, state] { run_bridge_thread(listener_fd, state); });
    if (!thread) return fail("bridge_thread_failed:" + thread.error());
    return {};
}

}  // namespace zembrook::bridge
