#include "bridge/bridge_state.hpp"

#include <openssl/rand.h>
#include <sys/socket.h>

#include <algorithm>

#include "base/hashing.hpp"
#include "base/once_slot.hpp"
#include "base/utf8.hpp"
#include "bridge/protocol/websocket_frames.hpp"

namespace zembrook::bridge {

// ---- OutboundQueue -------------------------------------------------------------

bool OutboundQueue::push(OutboundMessage message) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        if (direct_fd_ >= 0 && items_.empty() && !in_flight_ && message.kind == OutboundMessage::Kind::text) {
            std::string frame = ws_frame(WsOpcode::text, message.text);
            ssize_t sent = ::send(direct_fd_, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent == static_cast<ssize_t>(frame.size())) return true;
            if (sent > 0) message = {OutboundMessage::Kind::raw, frame.substr(static_cast<std::size_t>(sent)), {}, {}};
            // Otherwise (full, or failing) the writer sends it and sees any error.
        }
        std::size_t size = message.text.size() + message.reason.size();
        if (bytes_ + size > max_bytes_) {
            // A peer that reads nothing must not hold the program's memory;
            // the producers go on, and the peer is told why it is closed.
            items_.clear();
            bytes_ = 0;
            items_.push_back({OutboundMessage::Kind::close, {}, std::uint16_t(1008), "bridge_queue_full"});
            closed_ = true;
        } else {
            items_.push_back(std::move(message));
            bytes_ += size;
        }
        if (items_.size() == 1) wake = wake_;
    }
    if (wake) wake();
    return true;
}

std::optional<OutboundMessage> OutboundQueue::pop() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    auto message = std::move(items_.front());
    items_.pop_front();
    bytes_ -= message.text.size() + message.reason.size();
    in_flight_ = true;
    return message;
}

void OutboundQueue::written() {
    std::lock_guard lock(mutex_);
    in_flight_ = false;
}

void OutboundQueue::allow_direct_sends(int fd) {
    std::lock_guard lock(mutex_);
    if (!closed_) direct_fd_ = fd;
}

void OutboundQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    direct_fd_ = -1;
    items_.clear();
    bytes_ = 0;
    wake_ = nullptr;
}

bool OutboundQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void OutboundQueue::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// ---- invocation answers ------------------------------------------------------------

InvokeResponder::~InvokeResponder() {
    if (deliver_) deliver_(InvokeAnswer{InvokeAnswer::Kind::error, {}, codec::Json("bridge_invoke_dropped")});
}

void InvokeResponder::operator()(InvokeAnswer answer) {
    if (auto deliver = std::exchange(deliver_, nullptr)) deliver(std::move(answer));
}

InvokeResult invoke_result_frame(std::uint64_t id, const InvokeAnswer& answer) {
    switch (answer.kind) {
        case InvokeAnswer::Kind::json: return InvokeResult{id, true, answer.json, std::nullopt};
        case InvokeAnswer::Kind::raw: return InvokeResult{id, false, std::nullopt, codec::Json("bridge_raw_response_unsupported")};
        case InvokeAnswer::Kind::error: break;
    }
    return InvokeResult{id, false, std::nullopt, answer.error};
}

namespace {

class DormantHost final : public BridgeHost {
public:
    explicit DormantHost(std::string version) : version_(std::move(version)) {}
    std::string host_version() override { return version_; }
    std::string host_mode() override { return std::string(kAppWindowHostMode); }
    std::optional<BridgeAsset> find_asset(std::string_view) override { return std::nullopt; }
    void invoke_command(std::string, codec::Json, InvokeResponder responder) override {
        responder(InvokeAnswer{InvokeAnswer::Kind::error, {}, codec::Json("bridge_unavailable")});
    }
    std::uint64_t listen_any(std::string, std::function<void(std::string_view)>) override { return 0; }
    void unlisten(std::uint64_t) override {}

private:
    std::string version_;
};

// Time that depends only on the stored token's length.
bool tokens_match(std::string_view stored, std::string_view given) {
    std::size_t diff = stored.size() ^ given.size();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= static_cast<unsigned char>(stored[i]) ^ g;
    }
    return diff == 0;
}

}  // namespace

std::shared_ptr<BridgeHost> dormant_bridge_host(std::string version) {
    return std::make_shared<DormantHost>(std::move(version));
}

// ---- editor events -------------------------------------------------------------------

void EditorEventQueue::push(EditorEvent event) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(event));
    }
    changed_.notify_all();
}

std::optional<EditorEvent> EditorEventQueue::pop_for(Clock::duration wait) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, wait, [this] { return !items_.empty(); })) return std::nullopt;
    auto event = std::move(items_.front());
    items_.pop_front();
    return event;
}

// ---- requests ---------------------------------------------------------------------------

std::string BridgeError::log_text() const {
    switch (kind) {
        case Kind::not_connected: return "NotConnected";
        case Kind::closed: return "Closed";
        case Kind::timed_out: return "TimedOut";
        case Kind::answered: break;
    }
    return "Answered(" + value.dump() + ")";
}

RequestOutcome mark_answered_late(RequestOutcome outcome) {
    if (outcome.kind == RequestOutcome::Kind::replied && outcome.result.is_object())
        outcome.result["answeredLate"] = true;
    return outcome;
}

// One waiting caller's answer; `closed` once its request is gone unanswered.
struct BridgeState::AnswerSlot {
    std::mutex mutex;  // guards answer and closed
    std::condition_variable changed;
    std::optional<RequestOutcome> answer;
    bool closed = false;
    bool abandoned = false;  // the caller has left; nobody receives

    bool give(const RequestOutcome& outcome) {
        {
            std::lock_guard lock(mutex);
            if (abandoned) return false;
            answer = outcome;
        }
        changed.notify_all();
        return true;
    }
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_all();
    }
};

// ---- the state ------------------------------------------------------------------------------

BridgeState::BridgeState(std::string token, std::uint16_t port, std::shared_ptr<BridgeHost> host,
                         BridgeLimits limits, Now now)
    : token_(std::move(token)), port_(port), host_(std::move(host)), limits_(limits), now_(std::move(now)) {}

bool BridgeState::check_hello_token(const Hello& hello) {
    if (hello.role != BridgeRole::game) return !token_.empty() && tokens_match(token_, hello.token);
    if (hello.run) {
        std::lock_guard lock(run_tokens_mutex_);
        auto it = run_tokens_.find(*hello.run);
        return it != run_tokens_.end() && tokens_match(it->second, hello.token);
    }
    std::lock_guard lock(game_token_mutex_);
    return game_token_ && tokens_match(game_token_->first, hello.token);
}

std::string BridgeState::issue_game_token() {
    auto token = new_bridge_token();
    std::lock_guard lock(game_token_mutex_);
    game_token_.emplace(token, now_());
    return token;
}

std::string BridgeState::issue_run_token(std::uint64_t run) {
    auto token = new_bridge_token();
    std::lock_guard lock(run_tokens_mutex_);
    run_tokens_[run] = token;
    return token;
}

void BridgeState::end_run(std::uint64_t run) {
    {
        std::lock_guard lock(run_tokens_mutex_);
        run_tokens_.erase(run);
    }
    std::lock_guard lock(peers_);
    auto it = run_games_.find(run);
    if (it == run_games_.end()) return;
    auto link = std::move(it->second);
    run_games_.erase(it);
    forget_connection_requests(link.connection);
    link.outbound->push_close();
}

std::optional<Clock::duration> BridgeState::game_token_age() {
    std::lock_guard lock(game_token_mutex_);
    if (!game_token_) return std::nullopt;
    return std::max(Clock::duration::zero(), now_() - game_token_->second);
}

ConnectionId BridgeState::next_connection_id() {
    std::lock_guard lock(peers_);
    return ++last_connection_id_;
}

void BridgeState::register_page(ConnectionId id, Outbound outbound, std::optional<std::string> chat_id,
                                std::optional<std::string> screen) {
    std::lock_guard lock(peers_);
    if (chat_id && !screen) {
        auto& presence = chat_pages_[*chat_id];
        if (presence.open_pages == 0) presence.open_since = now_();
        ++presence.open_pages;
    }
    pages_[id] = PageConnection{std::move(chat_id), std::move(screen), std::move(outbound), {}};
}

// Under the peers lock: a connection's requests fail with Closed and its late
// replies go.
void BridgeState::forget_connection_requests(ConnectionId id) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.connection != id) {
            ++it;
            continue;
        }
        for (auto& waiter : it->second.waiters) waiter.slot->close();
        it = pending_.erase(it);
    }
    std::erase_if(late_replies_, [id](const LateReply& late) { return late.connection == id; });
}

Outbound BridgeState::register_editor(ConnectionId id, Outbound outbound) {
    std::lock_guard lock(peers_);
    Outbound replaced;
    if (editor_) {
        forget_connection_requests(editor_->link.connection);
        replaced = std::move(editor_->link.outbound);
    }
    editor_ = EditorPeer{std::nullopt, {}, now_(), std::nullopt, PeerLink{id, std::move(outbound)}};
    return replaced;
}

Outbound BridgeState::register_game(ConnectionId id, Outbound outbound) {
    std::lock_guard lock(peers_);
    Outbound replaced;
    if (game_) {
        forget_connection_requests(game_->connection);
        replaced = std::move(game_->outbound);
    }
    game_ = PeerLink{id, std::move(outbound)};
    return replaced;
}

Outbound BridgeState::register_run_game(std::uint64_t run, ConnectionId id, Outbound outbound) {
    std::lock_guard lock(peers_);
    Outbound replaced;
    if (auto it = run_games_.find(run); it != run_games_.end()) {
        forget_connection_requests(it->second.connection);
        replaced = std::move(it->second.outbound);
    }
    run_games_[run] = PeerLink{id, std::move(outbound)};
    return replaced;
}

bool BridgeState::is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    std::size_t pos = 0;
    while (pos < name.size()) {
        std::size_t at = pos;
        char32_t c = next_char(name, pos);
        if (c == U'\uFFFD' && name.substr(at, 3) != "\xEF\xBF\xBD") return false;
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        if (!is_unicode_alphanumeric(c)) return false;
    }
    return true;
}

void BridgeState::subscribe_page_event(ConnectionId id, std::string_view name) {
    if (!is_valid_event_name(name) || name.size() > limits_.name_bytes) return;
    {
        std::lock_guard lock(peers_);
        auto page = pages_.find(id);
        if (page == pages_.end()) return;
        auto& subs = page->second.subscriptions;
        if (!subs.contains(name)) {
            if (subs.size() >= limits_.page_names) return;
            subs.emplace(name);
        }
        if (event_listeners_.contains(name)) return;
    }
    std::weak_ptr<BridgeState> weak = weak_from_this();
    std::string owned(name);
    auto listener = host_->listen_any(owned, [weak, owned](std::string_view payload) {
        if (auto state = weak.lock()) state->deliver_event(owned, payload);
    });
    bool keep = false;
    {
        std::lock_guard lock(peers_);
        bool wanted = std::any_of(pages_.begin(), pages_.end(),
                                  [&](const auto& p) { return p.second.subscriptions.contains(name); });
        if (wanted && !event_listeners_.contains(name)) {
            event_listeners_.emplace(owned, listener);
            keep = true;
        }
    }
    if (!keep) host_->unlisten(listener);
}

void BridgeState::deliver_event(std::string_view name, std::string_view payload_json) {
    auto payload = codec::Json::parse(payload_json);
    // The bus only carries what the codec kit wrote; a payload that does not
    // read back is a broken invariant of the emitter, and pages get null.
    auto text = encode_bridge_frame(EventFrame{std::string(name), payload ? std::move(*payload) : codec::Json()});
    std::lock_guard lock(peers_);
    for (auto& [id, page] : pages_)
        if (page.subscriptions.contains(name)) page.outbound->push_text(text);
}

std::vector<std::uint64_t> BridgeState::release_unheld_listeners(const std::set<std::string, std::less<>>& names) {
    std::vector<std::uint64_t> ids;
    for (const auto& name : names) {
        bool held = std::any_of(pages_.begin(), pages_.end(),
                                [&](const auto& p) { return p.second.subscriptions.contains(name); });
        if (held) continue;
        if (auto it = event_listeners_.find(name); it != event_listeners_.end()) {
            ids.push_back(it->second);
            event_listeners_.erase(it);
        }
    }
    return ids;
}

void BridgeState::unsubscribe_page_event(ConnectionId id, std::string_view name) {
    std::vector<std::uint64_t> released;
    {
        std::lock_guard lock(peers_);
        auto page = pages_.find(id);
        if (page == pages_.end()) return;
        if (auto it = page->second.subscriptions.find(name); it != page->second.subscriptions.end())
            page->second.subscriptions.erase(it);
        released = release_unheld_listeners({std::string(name)});
    }
    for (auto listener : released) host_->unlisten(listener);
}

void BridgeState::drop_page_connection(ConnectionId id) {
    std::vector<std::uint64_t> released;
    {
        std::lock_guard lock(peers_);
        auto page = pages_.find(id);
        if (page == pages_.end()) return;
        auto gone = std::move(page->second);
        pages_.erase(page);
        if (gone.chat_id && !gone.screen) {
            if (auto it = chat_pages_.find(*gone.chat_id); it != chat_pages_.end()) {
                auto& presence = it->second;
                if (presence.open_pages > 0) --presence.open_pages;
                if (presence.open_pages == 0) {
                    auto now = now_();
                    ++presence.closes;
                    presence.last_close.emplace(presence.open_since ? now - *presence.open_since : Clock::duration{},
                                                now);
                    presence.open_since.reset();
                }
            }
        }
        released = release_unheld_listeners(gone.subscriptions);
    }
    for (auto listener : released) host_->unlisten(listener);
}

void BridgeState::drop_editor_connection(ConnectionId id) {
    std::lock_guard lock(peers_);
    forget_connection_requests(id);
    if (editor_ && editor_->link.connection == id) {
        editor_.reset();
        send_editor_event(EditorDisconnected{});
    }
}

void BridgeState::drop_game_connection(ConnectionId id) {
    std::lock_guard lock(peers_);
    if (game_ && game_->connection == id) game_.reset();
    forget_connection_requests(id);
}

void BridgeState::drop_run_game_connection(std::uint64_t run, ConnectionId id) {
    std::lock_guard lock(peers_);
    if (auto it = run_games_.find(run); it != run_games_.end() && it->second.connection == id) run_games_.erase(it);
    forget_connection_requests(id);
}

RequestOutcome BridgeState::request_editor_plugin(RequestTarget target, std::string_view method, codec::Json params,
                                                  Clock::duration limit, const StopCheck& stop) {
    if (stop()) return {RequestOutcome::Kind::stopped, {}, {}};
    std::uint64_t request_id = 0;
    bool joined = false;
    auto slot = std::make_shared<AnswerSlot>();
    std::uint64_t waiter_id = 0;
    {
        std::unique_lock lock(peers_);
        PeerLink* link = nullptr;
        switch (target.kind) {
            case RequestTarget::Kind::editor: link = editor_ ? &editor_->link : nullptr; break;
            case RequestTarget::Kind::game: link = game_ ? &*game_ : nullptr; break;
            case RequestTarget::Kind::run: {
                auto it = run_games_.find(target.run);
                link = it == run_games_.end() ? nullptr : &it->second;
                break;
            }
        }
        if (!link) return RequestOutcome::failed({BridgeError::Kind::not_connected, {}});
        const ConnectionId connection = link->connection;
        const bool to_editor = target.kind == RequestTarget::Kind::editor;
        if (to_editor) {
            auto now = now_();
            std::erase_if(late_replies_, [&](const LateReply& late) {
                return now - late.arrived_at >= limits_.late_reply_keep;
            });
            auto late = std::find_if(late_replies_.begin(), late_replies_.end(), [&](const LateReply& l) {
                return l.connection == connection && l.key.method == method && l.key.params == params;
            });
            if (late != late_replies_.end()) {
                auto outcome = std::move(late->outcome);
                late_replies_.erase(late);
                return mark_answered_late(std::move(outcome));
            }
            for (auto& [id, pending] : pending_) {
                if (pending.connection == connection && pending.waiters.empty() && pending.dedup &&
                    pending.dedup->method == method && pending.dedup->params == params) {
                    request_id = id;
                    joined = true;
                    break;
                }
            }
        }
        if (!joined) {
            if (to_editor) {
                // Requests nobody waits for stay until answered; past the
                // bound the oldest of them is forgotten.
                std::size_t count = std::count_if(pending_.begin(), pending_.end(),
                                                  [&](const auto& p) { return p.second.connection == connection; });
                if (count >= limits_.editor_requests) {
                    auto oldest = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) {
                        return p.second.connection == connection && p.second.waiters.empty();
                    });
                    if (oldest == pending_.end()) return RequestOutcome::failed({BridgeError::Kind::closed, {}});
                    pending_.erase(oldest);
                }
            }
            request_id = last_request_id_ + 1;
            auto request = build_agent_request(request_id, method, params);
            bool sent = link->outbound->push_text(to_editor ? encode_editor_message(std::move(request)) : request.dump());
            if (!sent) return RequestOutcome::failed({BridgeError::Kind::closed, {}});
            last_request_id_ = request_id;
            PendingRequest pending;
            if (to_editor) pending.dedup = DedupKey{std::string(method), std::move(params)};
            pending.connection = connection;
            pending_.emplace(request_id, std::move(pending));
        }
        waiter_id = ++last_waiter_id_;
        pending_[request_id].waiters.push_back(Waiter{slot, waiter_id});
    }

    const auto deadline = now_() + limit;
    bool stopped = false;
    std::optional<RequestOutcome> result;
    {
        std::unique_lock lock(slot->mutex);
        for (;;) {
            auto left = deadline - now_();
            auto wait = std::min<Clock::duration>(std::max(left, Clock::duration::zero()), limits_.wait_slice);
            // The slot's own clock paces the wait; the state's clock (which
            // tests may drive) decides the deadline.
            slot->changed.wait_for(lock, wait, [&] { return slot->answer || slot->closed; });
            if (slot->answer) {
                result = std::move(slot->answer);
                break;
            }
            if (slot->closed) {
                result = RequestOutcome::failed({BridgeError::Kind::closed, {}});
                break;
            }
            lock.unlock();
            stopped = stop();
            bool past = now_() >= deadline;
            lock.lock();
            if (stopped || past) break;
        }
    }
    if (!result) {
        {
            std::lock_guard lock(peers_);
            if (auto it = pending_.find(request_id); it != pending_.end()) {
                std::erase_if(it->second.waiters, [&](const Waiter& w) { return w.id == waiter_id; });
                if (it->second.waiters.empty() && !it->second.dedup) pending_.erase(it);
            }
        }
        std::lock_guard lock(slot->mutex);
        slot->abandoned = true;
        if (slot->answer) result = std::move(slot->answer);
        else if (stopped) return {RequestOutcome::Kind::stopped, {}, {}};
        else result = RequestOutcome::failed({BridgeError::Kind::timed_out, {}});
    }
    if (joined && result->kind == RequestOutcome::Kind::replied) return mark_answered_late(std::move(*result));
    return std::move(*result);
}

void BridgeState::deliver_agent_reply(ConnectionId from, const AgentReply& reply) {
    std::lock_guard lock(peers_);
    auto it = pending_.find(reply.id);
    if (it == pending_.end() || it->second.connection != from) return;
    auto pending = std::move(it->second);
    pending_.erase(it);
    auto outcome = reply.error ? RequestOutcome::failed({BridgeError::Kind::answered, *reply.error})
                               : RequestOutcome::replied(reply.result ? *reply.result : codec::Json());
    bool received = false;
    for (auto& waiter : pending.waiters) received = waiter.slot->give(outcome) || received;
    if (received || !pending.dedup) return;
    if (late_replies_.size() >= limits_.late_replies) late_replies_.pop_front();
    late_replies_.push_back(LateReply{std::move(outcome), std::move(*pending.dedup), now_(), from});
}

void BridgeState::send_editor_event(EditorEvent event) {
    std::erase_if(editor_subscribers_, [](const auto& weak) { return weak.expired(); });
    for (auto& weak : editor_subscribers_)
        if (auto queue = weak.lock()) queue->push(event);
}

namespace {

bool valid_doing_what(std::string_view what) {
    return !what.empty() && what.size() <= 24 &&
           std::all_of(what.begin(), what.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

bool valid_kinds_piece(std::string_view piece) {
    auto colon = piece.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 8) return false;
    auto head = piece.substr(0, colon), digits = piece.substr(colon + 1);
    return std::all_of(head.begin(), head.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }) &&
           digits.size() <= 6 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> clean_kinds(const std::optional<std::string>& kinds) {
    if (!kinds) return std::nullopt;
    std::string out;
    std::string_view text = *kinds;
    std::size_t pos = 0, start = 0;
    auto take = [&](std::size_t end) {
        auto piece = text.substr(start, end - start);
        if (!piece.empty() && valid_kinds_piece(piece)) {
            if (!out.empty()) out += ' ';
            out += piece;
        }
    };
    while (pos < text.size()) {
        std::size_t at = pos;
        char32_t c = next_char(text, pos);
        if (is_unicode_whitespace(c)) {
            take(at);
            start = pos;
        }
    }
    take(text.size());
    if (out.empty()) return std::nullopt;
    return out;
}

std::vector<DoingSnapshot> snapshots(const std::vector<DoingEntry>& doing, Clock::time_point at) {
    std::vector<DoingSnapshot> out;
    for (const auto& e : doing) out.push_back({e.what, e.files, e.kinds, std::max(Clock::duration{}, at - e.since)});
    return out;
}

// The event for a message, as subscribers see it.
std::optional<EditorEvent> editor_event_of(const EditorInbound& message) {
    return std::visit(
        [](const auto& m) -> std::optional<EditorEvent> {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, GamePanel>) {
                GamePanel panel = m;
                if (!panel.screen_x || !panel.screen_y) panel.screen_x.reset(), panel.screen_y.reset();
                return panel;
            } else if constexpr (std::is_constructible_v<EditorEvent, M> && !std::is_same_v<M, DebuggerHold> &&
                                 !std::is_same_v<M, AgentReply> && !std::is_same_v<M, AgentBegan> &&
                                 !std::is_same_v<M, EditorBusy> && !std::is_same_v<M, EditorAlive>) {
                return EditorEvent(m);
            } else {
                return std::nullopt;
            }
        },
        message);
}

}  // namespace

void BridgeState::handle_editor_message(ConnectionId from, const EditorInbound& message) {
    if (auto reply = std::get_if<AgentReply>(&message)) {
        {
            std::lock_guard lock(peers_);
            if (editor_ && editor_->link.connection == from) editor_->last_seen = now_();
        }
        deliver_agent_reply(from, *reply);
        return;
    }
    std::lock_guard lock(peers_);
    const bool is_editor = editor_ && editor_->link.connection == from;
    if (auto began = std::get_if<AgentBegan>(&message)) {
        if (is_editor) editor_->last_seen = now_();
        auto it = pending_.find(began->id);
        if (it != pending_.end() && it->second.connection == from && !it->second.began_at)
            it->second.began_at = now_();
        return;
    }
    if (!is_editor) return;
    auto now = now_();
    editor_->last_seen = now;
    if (auto busy = std::get_if<EditorBusy>(&message)) {
        std::vector<DoingEntry> next;
        for (const auto& entry : busy->doing) {
            if (!valid_doing_what(entry.what)) continue;
            if (next.size() == 8) break;
            auto previous = std::find_if(editor_->doing.begin(), editor_->doing.end(),
                                         [&](const DoingEntry& e) { return e.what == entry.what; });
            next.push_back({entry.what, entry.files, clean_kinds(entry.kinds),
                            previous == editor_->doing.end() ? now : previous->since});
        }
        editor_->doing = std::move(next);
        send_editor_event(EditorBusyEvent{snapshots(editor_->doing, now)});
        return;
    }
    if (auto hold = std::get_if<DebuggerHold>(&message)) {
        if (hold->hold && hold->hold->is_object()) editor_->debugger_hold = *hold->hold;
        else editor_->debugger_hold.reset();
        return;
    }
    if (auto hello = std::get_if<EditorHello>(&message)) {
        editor_->identity = EditorIdentity{hello->pid, hello->hwnd};
        if (closing_editor_pid_ == hello->pid) closing_editor_pid_.reset();
    } else if (std::holds_alternative<EditorClosing>(message)) {
        if (editor_->identity) closing_editor_pid_ = editor_->identity->pid;
    }
    if (auto event = editor_event_of(message)) send_editor_event(std::move(*event));
}

bool BridgeState::editor_connected() {
    std::lock_guard lock(peers_);
    return editor_.has_value();
}
bool BridgeState::game_connected() {
    std::lock_guard lock(peers_);
    return game_.has_value();
}
bool BridgeState::run_game_connected(std::uint64_t run) {
    std::lock_guard lock(peers_);
    return run_games_.contains(run);
}
std::size_t BridgeState::page_count() {
    std::lock_guard lock(peers_);
    return pages_.size();
}
std::optional<EditorIdentity> BridgeState::editor_identity() {
    std::lock_guard lock(peers_);
    return editor_ ? editor_->identity : std::nullopt;
}
std::vector<DoingSnapshot> BridgeState::editor_busy_list() {
    std::lock_guard lock(peers_);
    return editor_ ? snapshots(editor_->doing, now_()) : std::vector<DoingSnapshot>{};
}
std::optional<codec::Json> BridgeState::editor_debugger_hold() {
    std::lock_guard lock(peers_);
    return editor_ ? editor_->debugger_hold : std::nullopt;
}
std::optional<Clock::duration> BridgeState::editor_last_seen_age() {
    std::lock_guard lock(peers_);
    if (!editor_) return std::nullopt;
    return std::max(Clock::duration{}, now_() - editor_->last_seen);
}
bool BridgeState::editor_closing(std::uint32_t pid) {
    std::lock_guard lock(peers_);
    return closing_editor_pid_ == pid;
}
bool BridgeState::page_shows_screen(std::string_view screen) {
    std::lock_guard lock(peers_);
    return std::any_of(pages_.begin(), pages_.end(), [&](const auto& p) { return p.second.screen == screen; });
}
ChatPageStatus BridgeState::chat_page_status(std::string_view chat_id) {
    std::lock_guard lock(peers_);
    auto it = chat_pages_.find(chat_id);
    if (it == chat_pages_.end()) return {};
    const auto& p = it->second;
    if (p.open_pages > 0) return {ChatPageStatus::Kind::open, p.closes, {}, {}};
    if (!p.last_close) return {};
    return {ChatPageStatus::Kind::closed, p.closes, p.last_close->first,
            std::max(Clock::duration{}, now_() - p.last_close->second)};
}
std::optional<Clock::time_point> BridgeState::request_began_at(std::uint64_t request_id) {
    std::lock_guard lock(peers_);
    auto it = pending_.find(request_id);
    return it == pending_.end() ? std::nullopt : it->second.began_at;
}
bool BridgeState::send_to_editor(codec::Json message) {
    std::lock_guard lock(peers_);
    return editor_ && editor_->link.outbound->push_text(encode_editor_message(std::move(message)));
}
std::shared_ptr<EditorEventQueue> BridgeState::subscribe_editor_events() {
    auto queue = std::make_shared<EditorEventQueue>();
    std::lock_guard lock(peers_);
    editor_subscribers_.push_back(queue);
    return queue;
}
std::map<std::string, std::uint64_t> BridgeState::event_listeners() {
    std::lock_guard lock(peers_);
    return {event_listeners_.begin(), event_listeners_.end()};
}

namespace {
OnceSlot<std::shared_ptr<BridgeState>> g_bridge;
}

void publish_bridge(std::shared_ptr<BridgeState> state) { (void)g_bridge.set(std::move(state)); }
std::shared_ptr<BridgeState> published_bridge() { return g_bridge.get().value_or(nullptr); }

std::string new_bridge_token() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    std::string token;
    encode_hex_lower(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes), token);
    return token;
}

}  // namespace zembrook::bridge
