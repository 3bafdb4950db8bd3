// One request to the editor add-on and its answer: `request_editor_plugin`
// to the stand-in editor answering at once, beside a bare Beast WebSocket
// echo of the same bytes on loopback, in the same run. Run in Release
// (make bench):
//   build/bench/bench/bridge_bench
// The bridge's round trip should stay within 3 times the bare one.

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/bridge_server.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge_peer.hpp"

namespace {

using namespace zembrook;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The request and the answer as they travel.
const std::string kRequest = R"({"editor":{"agentRequest":{"id":1,"method":"editor.ping","params":{}}}})";
const std::string kAnswer = R"({"editor":{"agentReply":{"id":1,"result":{"editedScene":"res://main.tscn"}}}})";

class NoHost final : public bridge::BridgeHost {
public:
    std::string host_version() override { return "0"; }
    std::string host_mode() override { return "app-window"; }
    std::optional<bridge::BridgeAsset> find_asset(std::string_view) override { return std::nullopt; }
    void invoke_command(std::string, codec::Json, bridge::InvokeResponder) override {}
    std::uint64_t listen_any(std::string, std::function<void(std::string_view)>) override { return 0; }
    void unlisten(std::uint64_t) override {}
};

int loopback_listener(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        std::abort();
    port = ntohs(addr.sin_port);
    return fd;
}

void BM_BridgeRequestToEditor(benchmark::State& state) {
    std::uint16_t port = 0;
    int listener = loopback_listener(port);
    auto bridge_state = std::make_shared<bridge::BridgeState>("tok", port, std::make_shared<NoHost>());
    std::thread server([&] { bridge::run_bridge_thread(listener, bridge_state); });
    {
        fakes::PeerScript script;
        script.role = "editor";
        script.token = "tok";
        script.answers["editor.ping"] = fakes::answer_with(codec::Json::parse(R"({"editedScene":"res://main.tscn"})").value());
        auto editor = fakes::BridgePeer::connect(port, script);
        if (!editor) std::abort();
        while (!bridge_state->editor_connected()) std::this_thread::yield();
        const codec::Json params = codec::Json(codec::Json::Object{});
        for (auto _ : state) {
            auto outcome = bridge_state->request_editor_plugin(bridge::RequestTarget::editor(), "editor.ping", params,
                                                               std::chrono::seconds(10));
            if (outcome.kind != bridge::RequestOutcome::Kind::replied) std::abort();
            benchmark::DoNotOptimize(outcome);
        }
    }
    ::shutdown(listener, SHUT_RDWR);
    server.join();
}
BENCHMARK(BM_BridgeRequestToEditor)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The floor: a Beast client sends the request's bytes to a Beast server
// that answers with the answer's bytes at once.
void BM_BareWebSocketEcho(benchmark::State& state) {
    asio::io_context server_io;
    tcp::acceptor acceptor(server_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::uint16_t port = acceptor.local_endpoint().port();
    std::thread server([&] {
        websocket::stream<tcp::socket> ws(acceptor.accept());
        ws.set_option(websocket::stream_base::decorator([](websocket::response_type&) {}));
        ws.accept();
        beast::flat_buffer buffer;
        beast::error_code ec;
        for (;;) {
            ws.read(buffer, ec);
            if (ec) return;
            buffer.consume(buffer.size());
            tcp::no_delay on(true);
            ws.next_layer().set_option(on, ec);
            ws.text(true);
            ws.write(asio::buffer(kAnswer), ec);
            if (ec) return;
        }
    });
    asio::io_context client_io;
    websocket::stream<tcp::socket> client(client_io);
    client.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    client.next_layer().set_option(tcp::no_delay(true));
    client.handshake("127.0.0.1", "/bridge");
    client.text(true);
    beast::flat_buffer buffer;
    for (auto _ : state) {
        client.write(asio::buffer(kRequest));
        client.read(buffer);
        buffer.consume(buffer.size());
    }
    client.close(websocket::close_code::normal);
    server.join();
}
BENCHMARK(BM_BareWebSocketEcho)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
