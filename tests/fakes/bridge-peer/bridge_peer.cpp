#include "bridge_peer.hpp"

#include <algorithm>
#include <deque>
#include <fstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "support/time_scale.hpp"

namespace zembrook::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct BridgePeer::Impl : std::enable_shared_from_this<BridgePeer::Impl> {
    asio::io_context io{1};
    websocket::stream<tcp::socket> ws{io};
    PeerScript script;
    std::thread thread;
    beast::flat_buffer buffer;

    std::mutex mutex;  // guards record and record_file
    std::condition_variable changed;
    PeerRecord received;
    std::ofstream record_file;

    // On the io thread only.
    std::deque<std::pair<bool, std::string>> outbox;  // binary?, bytes
    bool writing = false;
    bool closing = false;
    std::map<std::string, std::size_t> turns;  // requests answered, by method

    void note(const codec::Json& line) {
        if (record_file) record_file << line.dump() << "\n" << std::flush;
    }

    void queue(bool binary, std::string bytes) {
        asio::post(io, [this, binary, bytes = std::move(bytes)]() mutable {
            outbox.emplace_back(binary, std::move(bytes));
            pump();
        });
    }

    // On the io thread already (answers to what was just read).
    void queue_here(std::string bytes) {
        outbox.emplace_back(false, std::move(bytes));
        pump();
    }

    void pump() {
        if (writing || outbox.empty() || closing) return;
        writing = true;
        auto& [binary, bytes] = outbox.front();
        ws.binary(binary);
        ws.async_write(asio::buffer(bytes), [this](beast::error_code ec, std::size_t) {
            writing = false;
            outbox.pop_front();
            if (!ec) pump();
        });
    }

    void answer(std::uint64_t id, const std::string& method) {
        auto it = script.answers.find(method);
        if (it == script.answers.end()) return;
        ScriptedAnswer a = it->second;
        if (!a.results_in_turn.empty()) {
            std::size_t turn = std::min(turns[method]++, a.results_in_turn.size() - 1);
            a.result = a.results_in_turn[turn];
        }
        if (a.mode == ScriptedAnswer::Mode::never) return;
        const bool editor = script.role == "editor";
        auto wrap = [editor](codec::Json inner, std::string_view kind) {
            codec::Json message = codec::Json::Object{};
            message[kind] = std::move(inner);
            if (!editor) return message.dump();
            codec::Json envelope = codec::Json::Object{};
            envelope["editor"] = std::move(message);
            return envelope.dump();
        };
        if (a.began_first && editor) {
            codec::Json began = codec::Json::Object{};
            began["id"] = id;
            queue_here(wrap(std::move(began), "agentBegan"));
        }
        codec::Json reply = codec::Json::Object{};
        reply["id"] = a.mode == ScriptedAnswer::Mode::wrong_id ? id + 1000 : id;
        if (a.error) reply["error"] = *a.error;
        else if (a.result) reply["result"] = *a.result;
        std::string text = wrap(std::move(reply), "agentReply");
        int times = a.mode == ScriptedAnswer::Mode::twice ? 2 : 1;
        auto send = [this, text, times] {
            for (int i = 0; i < times; ++i) queue_here(text);
        };
        if (a.delay.count() == 0) return send();
        auto timer = std::make_shared<asio::steady_timer>(io, a.delay);
        timer->async_wait([timer, send](beast::error_code ec) {
            if (!ec) send();
        });
    }

    // A request: {"agentRequest":...}, for the editor inside {"editor": ...}.
    void on_text(const std::string& text) {
        auto value = codec::Json::parse(text);
        if (!value) return;
        const codec::Json* message = &*value;
        if (const auto* inner = value->find("editor")) message = inner;
        const codec::Json* request = message->find("agentRequest");
        if (!request) return;
        const codec::Json* id = request->find("id");
        const codec::Json* method = request->find("method");
        if (!id || !id->as_u64() || !method || !method->as_string()) return;
        answer(*id->as_u64(), *method->as_string());
    }

    void read_next() {
        ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                std::lock_guard lock(mutex);
                if (ec == websocket::error::closed) {
                    received.close_code = static_cast<std::uint16_t>(ws.reason().code);
                    received.close_reason = std::string(ws.reason().reason.c_str());
                    codec::Json line = codec::Json::Object{};
                    line["close"] = *received.close_code;
                    line["reason"] = received.close_reason;
                    note(line);
                } else {
                    codec::Json line = codec::Json::Object{};
                    line["ended"] = ec.message();
                    note(line);
                }
                received.ended = true;
                changed.notify_all();
                return;
            }
            std::string text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            {
                std::lock_guard lock(mutex);
                received.frames.push_back(text);
                codec::Json line = codec::Json::Object{};
                line["frame"] = text;
                note(line);
                changed.notify_all();
            }
            on_text(text);
            read_next();
        });
    }
};

namespace {

std::optional<std::string> text_of(const codec::Json& v, std::string_view key) {
    const auto* m = v.find(key);
    return m && m->as_string() ? std::optional<std::string>(*m->as_string()) : std::nullopt;
}

}  // namespace

Result<PeerScript> read_peer_script(const codec::Json& value) {
    if (!value.is_object()) return fail("bridge_peer_script_invalid:not an object");
    PeerScript s;
    if (auto role = text_of(value, "role")) s.role = *role;
    if (auto token = text_of(value, "token")) s.token = *token;
    s.chat_id = text_of(value, "chatId");
    s.screen = text_of(value, "screen");
    if (const auto* run = value.find("run"); run && run->as_u64()) s.run = *run->as_u64();
    if (const auto* hello = value.find("hello"); hello && hello->as_bool()) s.send_hello = *hello->as_bool();
    if (auto origin = text_of(value, "origin")) s.origin = *origin;
    s.record_path = text_of(value, "record");
    if (const auto* send = value.find("send"); send && send->as_array())
        for (const auto& item : *send->as_array())
            s.after_hello.push_back(item.as_string() ? *item.as_string() : item.dump());
    if (const auto* answers = value.find("answers"); answers && answers->as_object()) {
        for (const auto& [method, spec] : *answers->as_object()) {
            ScriptedAnswer a;
            if (const auto* r = spec.find("result")) a.result = *r;
            if (const auto* e = spec.find("error")) a.error = *e;
            if (const auto* d = spec.find("delayMs"); d && d->as_u64()) a.delay = std::chrono::milliseconds(*d->as_u64());
            if (const auto* b = spec.find("began"); b && b->as_bool()) a.began_first = *b->as_bool();
            if (const auto* t = spec.find("resultsInTurn"); t && t->as_array()) a.results_in_turn = *t->as_array();
            auto mode = text_of(spec, "mode").value_or("once");
            a.mode = mode == "never"     ? ScriptedAnswer::Mode::never
                     : mode == "twice"   ? ScriptedAnswer::Mode::twice
                     : mode == "wrongId" ? ScriptedAnswer::Mode::wrong_id
                                         : ScriptedAnswer::Mode::once;
            s.answers[method] = std::move(a);
        }
    }
    return s;
}

BridgePeer::BridgePeer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BridgePeer::~BridgePeer() {
    if (!impl_) return;
    asio::post(impl_->io, [impl = impl_.get()] {
        beast::error_code ec;
        impl->ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
        impl->ws.next_layer().close(ec);
        impl->io.stop();  // scripted answers still waiting are dropped
    });
    if (impl_->thread.joinable()) impl_->thread.join();
}

Result<std::unique_ptr<BridgePeer>> BridgePeer::connect(std::uint16_t port, PeerScript script) {
    auto impl = std::make_unique<Impl>();
    impl->script = std::move(script);
    if (impl->script.record_path) impl->record_file.open(*impl->script.record_path, std::ios::app);
    beast::error_code ec;
    impl->ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
    if (ec) return fail("bridge_peer_connect_failed:" + ec.message());
    impl->ws.next_layer().set_option(tcp::no_delay(true), ec);  // as the add-on's socket would
    std::string origin = impl->script.origin;
    impl->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
        if (!origin.empty()) req.set(beast::http::field::origin, origin);
    }));
    impl->ws.read_message_max(128u << 20);
    impl->ws.handshake("127.0.0.1:" + std::to_string(port), "/bridge", ec);
    if (ec) return fail("bridge_peer_handshake_failed:" + ec.message());
    auto* raw = impl.get();
    if (raw->script.send_hello) {
        codec::Json hello = codec::Json::Object{};
        hello["token"] = raw->script.token;
        hello["role"] = raw->script.role;
        if (raw->script.chat_id) hello["chatId"] = *raw->script.chat_id;
        if (raw->script.run) hello["run"] = *raw->script.run;
        if (raw->script.screen) hello["screen"] = *raw->script.screen;
        codec::Json message = codec::Json::Object{};
        message["hello"] = std::move(hello);
        raw->ws.text(true);
        raw->ws.write(asio::buffer(message.dump()), ec);
        if (ec) return fail("bridge_peer_hello_failed:" + ec.message());
    }
    for (auto& text : raw->script.after_hello) raw->outbox.emplace_back(false, text);
    raw->read_next();
    // The scripted messages follow the hello answer.
    std::unique_ptr<BridgePeer> peer(new BridgePeer(std::move(impl)));
    raw->thread = std::thread([raw] {
        raw->pump();
        raw->io.run();
    });
    return peer;
}

void BridgePeer::send_text(std::string text) { impl_->queue(false, std::move(text)); }
void BridgePeer::send_binary(std::string bytes) { impl_->queue(true, std::move(bytes)); }

void BridgePeer::close() {
    asio::post(impl_->io, [impl = impl_.get()] {
        impl->closing = true;
        impl->ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
    });
}

bool BridgePeer::wait_for(const std::function<bool(const PeerRecord&)>& done, std::chrono::milliseconds within) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, test::scaled(within), [&] { return done(impl_->received); });
}

std::optional<std::string> BridgePeer::wait_for_frame(std::string_view text, std::chrono::milliseconds within) {
    std::optional<std::string> found;
    wait_for(
        [&](const PeerRecord& r) {
            for (const auto& f : r.frames)
                if (f.find(text) != std::string::npos) {
                    found = f;
                    return true;
                }
            return false;
        },
        within);
    return found;
}

bool BridgePeer::wait_for_close(std::chrono::milliseconds within) {
    return wait_for([](const PeerRecord& r) { return r.ended; }, within);
}

PeerRecord BridgePeer::record() {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

}  // namespace zembrook::fakes
