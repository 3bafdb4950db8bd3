// The sign-in relay over real sockets on the loopback addresses, the page
// file's hand-off, and the progress line.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "claude_code/sign_in_relay.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::claude_code {
namespace {

using namespace std::chrono_literals;

// An IPv4 listener on 127.0.0.1 at a free port that answers "pong:" and
// what it read, once.
struct Ipv4Echo {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;
    std::thread thread;
    Ipv4Echo() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        thread = std::thread([this] {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return;
            char buf[64];
            ssize_t n = ::read(c, buf, sizeof buf);
            std::string reply = "pong:" + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
            (void)::write(c, reply.data(), reply.size());
            ::close(c);
        });
    }
    ~Ipv4Echo() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        thread.join();
    }
};

std::string address_for(std::string host, std::uint16_t port) {
    return "https://claude.example/oauth?client=x&redirect_uri=http%3A%2F%2F" + host + "%3A" + std::to_string(port) +
           "%2Fcallback&state=s";
}

int connect_ipv6(std::uint16_t port) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(SignInRelay, ForwardsIpv6LoopbackToTheIpv4Listener) {
    Ipv4Echo echo;
    auto relay = start_sign_in_relay(address_for("localhost", echo.port));
    ASSERT_EQ(relay.status, "listening");
    int fd = connect_ipv6(echo.port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "ping", 4), 4);
    std::string got;
    char buf[64];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(got, "pong:ping");
    EXPECT_TRUE(*relay.connection_seen);
    stop_sign_in_relay(relay);
}

TEST(SignInRelay, RelaysOnlyLocalhostAndOnlyAFreePort) {
    EXPECT_EQ(start_sign_in_relay(address_for("127.0.0.1", 45678)).status, "not_needed");
    EXPECT_EQ(start_sign_in_relay("https://claude.example/oauth?state=s").status, "not_needed");
    EXPECT_EQ(start_sign_in_relay(address_for("evil.example", 45678)).status, "not_needed");
    // The port is already taken on ::1.
    int taken = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::listen(taken, 1);
    socklen_t len = sizeof addr;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len);
    auto relay = start_sign_in_relay(address_for("localhost", ntohs(addr.sin6_port)));
    EXPECT_EQ(relay.status, "unavailable");
    EXPECT_FALSE(relay.listener);
    ::close(taken);
}

TEST(SignInRelay, AConnectionWithNothingBehindItIsClosed) {
    // A port with no IPv4 listener: bind one to learn a free port, then close it.
    Ipv4Echo probe;
    std::uint16_t port = probe.port;
    ::shutdown(probe.fd, SHUT_RDWR);
    auto relay = start_sign_in_relay(address_for("localhost", port));
    if (relay.status != "listening") GTEST_SKIP() << "the port was taken meanwhile";
    int fd = connect_ipv6(port);
    ASSERT_GE(fd, 0);
    char buf[8];
    EXPECT_LE(::read(fd, buf, sizeof buf), 0);  // closed at once, or within the 3-second connect
    ::close(fd);
    stop_sign_in_relay(relay);
}

TEST(SignInPage, AValidAddressIsHandedOverOnce) {
    test::TempDir dir;
    auto page = dir / "page.txt";
    PageWatch watch;
    std::vector<std::string> handed;
    auto hand = [&](const std::string& a) {
        handed.push_back(a);
        return true;
    };
    test::write_file(page, "http://claude.example/x");
    watch_claude_sign_in_page_file(watch, page, hand);
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_EQ(watch.done, 0);
    watch_claude_sign_in_page_file(watch, page, hand);  // no file: nothing

    test::write_file(page, " 'HTTPS://claude.example/x?a=1' \n");
    watch_claude_sign_in_page_file(watch, page, hand);
    EXPECT_EQ(watch.done, 1);
    EXPECT_EQ(handed, std::vector<std::string>{"HTTPS://claude.example/x?a=1"});
    EXPECT_EQ(sign_in_page_address(), "HTTPS://claude.example/x?a=1");
    ASSERT_TRUE(watch.relay);
    EXPECT_EQ(watch.relay->status, "not_needed");

    test::write_file(page, "https://claude.example/second");
    watch_claude_sign_in_page_file(watch, page, hand);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(page));
    EXPECT_EQ(check_sign_in_page_address("https://a b"), std::nullopt);
    EXPECT_EQ(check_sign_in_page_address("https:/"), std::nullopt);
}

TEST(SignInProgress, TheLineNamesWhatIsKnown) {
    SignInProgress p{"waiting", "xdg-open", std::nullopt, "closed", "open", "listening",
                     std::chrono::steady_clock::now(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(describe_sign_in_progress(p),
              "stage=waiting browser=xdg-open callback_ipv_four=closed callback_ipv_six=open callback_relay=listening "
              "waited_s=0");
    p.callback_port = 54545;
    p.page_s = 3;
    p.by = "page";
    EXPECT_EQ(describe_sign_in_progress(p),
              "stage=waiting browser=xdg-open callback_port=54545 callback_ipv_four=closed callback_ipv_six=open "
              "callback_relay=listening waited_s=0 page_s=3 by=page");
}

}  // namespace
}  // namespace zembrook::claude_code
