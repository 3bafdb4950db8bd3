// The bridge listener when accepting fails: a real loopback listener whose
// process has run out of descriptors must wait, not spin, and must take
// connections again once descriptors are free.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/os_error.hpp"
#include "bridge/bridge_server.hpp"
#include "bridge/bridge_state.hpp"
#include "stderr_pipe.hpp"
#include "path_policy/owned_fd.hpp"
#include "support/time_scale.hpp"

namespace zembrook::bridge {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int listen_on_loopback(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

bool connect_to(int fd, std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// The listener takes a connection and closes it: the client reads its end.
bool closed_by_listener(int fd, Clock::duration within) {
    auto deadline = Clock::now() + within;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char byte;
        ssize_t n = ::read(fd, &byte, 1);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }
}

std::chrono::nanoseconds cpu_time_of(pthread_t thread) {
    clockid_t clock;
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0) return std::chrono::hours(1);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}


// Uses up every descriptor of the process until destroyed.
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        if (::getrlimit(RLIMIT_NOFILE, &old_) != 0) return;
        rlimit tight = old_;
        tight.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &tight) != 0) return;
        lowered_ = true;
        int fd;
        while ((fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) hogs_.emplace_back(fd);
        exhausted_ = errno == EMFILE;
    }
    ~DescriptorsExhausted() {
        hogs_.clear();
        if (lowered_) ::setrlimit(RLIMIT_NOFILE, &old_);
    }
    bool ok() const { return exhausted_; }

private:
    rlimit old_{};
    bool lowered_ = false;
    bool exhausted_ = false;
    std::vector<UniqueFd> hogs_;
};

// The bridge loop on its own thread; shut down (and awaited) at the latest
// when the test ends, so a failed check does not leave it running.
class ServedListener {
public:
    explicit ServedListener(int listener) : listener_(listener) {
        thread_ = std::thread([listener, ended = ended_] {
            // A connection that says nothing is closed once its head is late.
            BridgeLimits limits;
            limits.head_time = 200ms;
            run_bridge_thread(listener, std::make_shared<BridgeState>("", 0, dormant_bridge_host("0"), limits));
            ended->set_value();
        });
    }
    ~ServedListener() { (void)shut_down(); }

    std::chrono::nanoseconds cpu_time() { return cpu_time_of(thread_.native_handle()); }

    // Shuts the listener down and waits for the loop to end: false when it
    // did not within the deadline (the thread is then left to run).
    bool shut_down() {
        if (!thread_.joinable()) return true;
        ::shutdown(listener_, SHUT_RDWR);
        if (ended_->get_future().wait_for(test::scaled(10s)) != std::future_status::ready) {
            thread_.detach();
            return false;
        }
        thread_.join();
        return true;
    }

private:
    int listener_;
    std::shared_ptr<std::promise<void>> ended_ = std::make_shared<std::promise<void>>();
    std::thread thread_;
};

TEST(BridgeListener, WaitsWhileOutOfDescriptorsAndAcceptsAgainOnceFree) {
    // The sanitizers check a type's memory through a pipe the first time
    // they meet it; build an error text once while descriptors are left.
    (void)os_error_text(EMFILE);
    std::uint16_t port = 0;
    int listener = listen_on_loopback(port);
    ASSERT_GE(listener, 0) << last_os_error();
    StderrPipe err;
    ASSERT_TRUE(err.ok());

    ServedListener server(listener);
    UniqueFd first(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(connect_to(first.get(), port));
    EXPECT_TRUE(closed_by_listener(first.get(), 10s));

    // Two streaks: the second's line shows that a success ended the first.
    const std::string failure_line = "bridge_accept_failed:" + os_error_text(EMFILE) + "\n";
    for (int streak = 0; streak < 2; ++streak) {
        SCOPED_TRACE(streak);
        UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(client);
        {
            DescriptorsExhausted exhausted;
            ASSERT_TRUE(exhausted.ok());
            // The kernel completes the connection into the listener's queue;
            // taking it needs a descriptor the process does not have.
            ASSERT_TRUE(connect_to(client.get(), port));
            ASSERT_TRUE(err.wait_for(failure_line, 10s));

            // The listener stays readable the whole time; a thread that
            // retried at once would burn the whole window.
            auto cpu_before = server.cpu_time();
            auto window_start = Clock::now();
            std::this_thread::sleep_until(window_start + 1s);
            using std::chrono::duration_cast, std::chrono::microseconds;
            auto cpu_used_us = duration_cast<microseconds>(server.cpu_time() - cpu_before).count();
            auto wall_us = duration_cast<microseconds>(Clock::now() - window_start).count();
            EXPECT_LT(cpu_used_us, wall_us / 10) << "CPU time in microseconds against the window's";
            EXPECT_EQ(err.other_lines(), "") << "one line per streak";
        }
        EXPECT_TRUE(closed_by_listener(client.get(), 10s));
    }

    // A listener that was shut down can never accept again: the loop ends
    // and says why.
    EXPECT_TRUE(server.shut_down());
    EXPECT_TRUE(err.wait_for("bridge_accept_failed:" + os_error_text(EINVAL) + "\n", 1s)) << err.other_lines();
}

}  // namespace
}  // namespace zembrook::bridge
