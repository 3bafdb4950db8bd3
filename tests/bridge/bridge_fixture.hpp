#pragma once
// A real bridge on 127.0.0.1 for tests: its own listener and thread, a host
// whose files, commands and listeners a test chooses, and raw sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bridge/bridge_server.hpp"
#include "bridge/bridge_state.hpp"
#include "ipc/event_bus.hpp"
#include "support/wait.hpp"

namespace zembrook::bridge::testing {

// Waits up to 10 s for `done`.
inline bool eventually(const std::function<bool()>& done) {
    return test::wait_until(done, std::chrono::seconds(10));
}

class TestHost final : public BridgeHost {
public:
    std::string host_version() override { return "3.7.8"; }
    std::string host_mode() override { return mode; }
    std::optional<BridgeAsset> find_asset(std::string_view path) override {
        if (auto it = assets.find(std::string(path)); it != assets.end()) return it->second;
        if (auto it = assets.find("index.html"); it != assets.end()) return it->second;
        return std::nullopt;
    }
    void invoke_command(std::string name, codec::Json args, InvokeResponder responder) override {
        if (on_invoke) on_invoke(std::move(name), std::move(args), std::move(responder));
    }
    std::uint64_t listen_any(std::string name, std::function<void(std::string_view)> handler) override {
        ++listens;
        return ipc::event_bus().listen(std::move(name), std::move(handler));
    }
    void unlisten(std::uint64_t id) override {
        ++unlistens;
        ipc::event_bus().remove_sink(id);
    }
    std::optional<std::pair<std::string, std::string>> open_editor() override { return open; }
    std::optional<std::string> editor_project_for_pid(std::uint32_t pid) override {
        if (auto it = pid_projects.find(pid); it != pid_projects.end()) return it->second;
        return std::nullopt;
    }

    std::string mode = "app-window";
    std::map<std::string, BridgeAsset> assets;
    std::function<void(std::string, codec::Json, InvokeResponder)> on_invoke;
    std::atomic<int> listens{0};
    std::atomic<int> unlistens{0};
    std::optional<std::pair<std::string, std::string>> open;
    std::map<std::uint32_t, std::string> pid_projects;
};

inline int listen_on_loopback(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 512) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    port = ntohs(addr.sin_port);
    return fd;
}

// The bridge runs until the fixture ends.
class TestBridge {
public:
    explicit TestBridge(BridgeLimits limits = {}, BridgeState::Now now = &Clock::now) {
        listener_ = listen_on_loopback(port_);
        host = std::make_shared<TestHost>();
        state = std::make_shared<BridgeState>("tok", port_, host, limits, std::move(now));
        thread_ = std::thread([this] { run_bridge_thread(listener_, state); });
    }
    ~TestBridge() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

    std::shared_ptr<TestHost> host;
    std::shared_ptr<BridgeState> state;

private:
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::thread thread_;
};

inline int connect_raw(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Everything the server sends until it closes, or until `within` passes
// (then `closed` is false).
struct Received {
    std::string bytes;
    bool closed = false;
};
inline Received read_until_closed(int fd, std::chrono::milliseconds within = std::chrono::seconds(10)) {
    Received out;
    auto deadline = std::chrono::steady_clock::now() + test::scaled(within);
    char chunk[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return out;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            out.closed = true;
            return out;
        }
        out.bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

// One request on a fresh connection: the whole answer.
inline Received exchange(std::uint16_t port, std::string_view request,
                         std::chrono::milliseconds within = std::chrono::seconds(10)) {
    int fd = connect_raw(port);
    send_all(fd, request);
    auto r = read_until_closed(fd, within);
    ::close(fd);
    return r;
}

}  // namespace zembrook::bridge::testing
