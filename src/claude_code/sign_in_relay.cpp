#include "claude_code/sign_in_relay.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/own_files.hpp"
#include "base/utf8.hpp"

namespace zembrook::claude_code {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPageFileMaxBytes = 16 * 1024;
constexpr int kConnectTimeoutMs = 3000;
constexpr int kReceiveTimeoutS = 60;

std::mutex g_page_lock;  // guards g_page
std::optional<std::string> g_page;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else out += text[i];
    }
    return out;
}

// The decoded `redirect_uri` of the address's query.
std::optional<std::string> redirect_uri(std::string_view address) {
    auto q = address.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = address.substr(q + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (pair.starts_with("redirect_uri=")) return form_decode(pair.substr(13));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// host and port of "http://host:port/..."
std::optional<std::pair<std::string, std::uint16_t>> http_host_port(std::string_view uri) {
    if (!uri.starts_with("http://")) return std::nullopt;
    std::string_view rest = uri.substr(7);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host, port;
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
        host = rest.substr(0, close + 1);
        port = rest.substr(close + 2);
    } else {
        auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host != "localhost" && host != "127.0.0.1" && host != "[::1]") return std::nullopt;
    if (port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return std::pair{std::string(host), static_cast<std::uint16_t>(value)};
}

void relay_stream_and_close(int source, int destination) {
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ssize_t off = 0;
        bool failed = false;
        while (off < n) {
            ssize_t w = ::send(destination, buffer + off, static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                failed = true;
                break;
            }
            off += w;
        }
        if (failed) break;
    }
    ::shutdown(destination, SHUT_WR);
    ::close(destination);
    ::close(source);
}

int connect_ipv4_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (::poll(&p, 1, kConnectTimeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
            error == 0)
            rc = 0;
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void prepare(int fd) {
    timeval timeout{kReceiveTimeoutS, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void relay_connection(int accepted, std::uint16_t port) {
    ::fcntl(accepted, F_SETFL, ::fcntl(accepted, F_GETFL) & ~O_NONBLOCK);
    int inner = connect_ipv4_loopback(port);
    if (inner < 0) {
        ::close(accepted);
        return;
    }
    prepare(accepted);
    prepare(inner);
    int accepted_dup = ::fcntl(accepted, F_DUPFD_CLOEXEC, 0);
    int inner_dup = ::fcntl(inner, F_DUPFD_CLOEXEC, 0);
    if (accepted_dup < 0 || inner_dup < 0) {
        for (int fd : {accepted, inner, accepted_dup, inner_dup})
            if (fd >= 0) ::close(fd);
        return;
    }
    auto other = spawn_named_thread("zembrook-sign-in-relay-connection",
                                    [accepted_dup, inner_dup] { relay_stream_and_close(accepted_dup, inner_dup); });
    if (!other) {
        // The second direction is part of the connection: without it the
        // relay would be half a pipe.
        std::fprintf(stderr, "sign_in_relay_direction_unstarted:%s\n", other.error().c_str());
        std::abort();
    }
    relay_stream_and_close(inner, accepted);
    other->join();
}

}  // namespace

std::optional<std::uint16_t> loopback_redirect_port(std::string_view address) {
    auto uri = redirect_uri(address);
    if (!uri) return std::nullopt;
    auto hp = http_host_port(*uri);
    if (!hp) return std::nullopt;
    return hp->second;
}

std::optional<std::string> redirect_uri_host(std::string_view address) {
    auto uri = redirect_uri(address);
    if (!uri) return std::nullopt;
    auto hp = http_host_port(*uri);
    if (!hp) return std::nullopt;
    return hp->first;
}

SignInRelay start_sign_in_relay(std::string_view address) {
    SignInRelay relay;
    auto port = loopback_redirect_port(address);
    if (!port || redirect_uri_host(address) != "localhost") return relay;
    relay.status = "unavailable";
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return relay;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(*port);
    addr.sin6_addr = in6addr_loopback;
    int only6 = 1;
    (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only6, sizeof only6);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return relay;
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto seen = std::make_shared<std::atomic<bool>>(false);
    std::uint16_t p = *port;
    auto thread = spawn_named_thread("zembrook-sign-in-relay", [fd, p, stop, seen] {
        while (!*stop) {
            int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
            *seen = true;
            auto connection = spawn_named_thread("zembrook-sign-in-relay-connection",
                                                 [client, p] { relay_connection(client, p); });
            if (!connection) ::close(client);
        }
        ::close(fd);
    });
    if (!thread) {
        ::close(fd);
        return relay;
    }
    relay.status = "listening";
    relay.stop = stop;
    relay.connection_seen = seen;
    relay.listener = std::make_shared<NamedThread>(std::move(*thread));
    return relay;
}

void stop_sign_in_relay(SignInRelay& relay) {
    if (relay.stop) *relay.stop = true;
    if (relay.listener && relay.listener->joinable()) relay.listener->join();
}

std::optional<std::string> check_sign_in_page_address(std::string_view text) {
    text = trim_whitespace(text);
    while (text.size() >= 2 && ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\''))) {
        text.remove_prefix(1);
        text.remove_suffix(1);
    }
    if (text.size() < 9 || text.size() > 8192) return std::nullopt;
    std::string lead(text.substr(0, 8));
    for (char& c : lead)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lead != "https://") return std::nullopt;
    for (std::size_t pos = 0; pos < text.size();)
        if (is_unicode_whitespace(next_char(text, pos))) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> sign_in_page_address() {
    std::lock_guard lock(g_page_lock);
    return g_page;
}

void clear_sign_in_page_address() {
    std::lock_guard lock(g_page_lock);
    g_page.reset();
}

void watch_claude_sign_in_page_file(PageWatch& watch, const std::filesystem::path& page_file,
                                    const std::function<bool(const std::string&)>& hand_to_page) {
    if (watch.done != 0) return;
    auto content = read_own_file(page_file, kPageFileMaxBytes);
    if (!content || !*content) return;
    const std::string& text = **content;
    if (utf8_lossy(text) != text) return;
    std::error_code ec;
    std::filesystem::remove(page_file, ec);
    auto address = check_sign_in_page_address(text);
    if (!address) return;
    {
        std::lock_guard lock(g_page_lock);
        g_page = *address;
    }
    SignInRelay fresh = start_sign_in_relay(*address);
    if (watch.relay) stop_sign_in_relay(*watch.relay);
    watch.relay = std::move(fresh);
    watch.done = hand_to_page(*address) ? 1 : 2;
}

std::string describe_sign_in_progress(const SignInProgress& p) {
    std::string text = "stage=" + p.stage + " browser=" + p.browser;
    if (p.callback_port) text += " callback_port=" + std::to_string(*p.callback_port);
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - p.start).count();
    text += " callback_ipv_four=" + p.callback_ipv4 + " callback_ipv_six=" + p.callback_ipv6 +
            " callback_relay=" + p.relay + " waited_s=" + std::to_string(waited);
    if (p.engine_s) text += " engine_s=" + std::to_string(*p.engine_s);
    if (p.page_s) text += " page_s=" + std::to_string(*p.page_s);
    if (p.by) text += " by=" + *p.by;
    if (p.engine_exit) text += " engine_exit=" + *p.engine_exit;
    return text;
}

}  // namespace zembrook::claude_code
