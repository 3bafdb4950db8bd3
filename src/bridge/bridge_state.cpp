#include "bridge/bridge_state.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/os_error.hpp"

namespace zembrook::bridge {
namespace {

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

// Waits between attempts while they keep failing: 100 ms, doubling up to 1 s.
// One line on stderr per streak of failures; a success ends the streak.
class FailureBackOff {
public:
    void failed(int error) {
        if (!failing_) report_accept_failure(error);
        failing_ = true;
        std::this_thread::sleep_for(delay_);
        delay_ = std::min(delay_ * 2, kMaxDelay);
    }
    void succeeded() {
        failing_ = false;
        delay_ = kFirstDelay;
    }

private:
    static constexpr std::chrono::milliseconds kFirstDelay{100};
    static constexpr std::chrono::milliseconds kMaxDelay{1000};
    bool failing_ = false;
    std::chrono::milliseconds delay_ = kFirstDelay;
};

}  // namespace

std::shared_ptr<BridgeState> new_bridge_state(std::string token, std::optional<std::uint16_t> port) {
    return std::make_shared<BridgeState>(BridgeState{std::move(token), port});
}

void run_bridge_server(int listener_fd, std::shared_ptr<BridgeState>) {
    // Nothing speaks the bridge protocol yet: a peer is let in and closed, so
    // it sees a refusal rather than a hang.
    FailureBackOff back_off;
    for (;;) {
        pollfd p{listener_fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno != EINTR) back_off.failed(errno);
            continue;
        }
        if (p.revents & POLLNVAL) {
            report_accept_failure(EBADF);
            return;
        }
        int client = accept4(listener_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            ::close(client);
            back_off.succeeded();
            continue;
        }
        int error = errno;
        switch (classify_accept_error(error)) {
            case AcceptFailure::retry:
                break;
            case AcceptFailure::back_off:
                back_off.failed(error);
                break;
            case AcceptFailure::listener_gone:
                // Shut down, or not a listening socket: no retry can succeed.
                report_accept_failure(error);
                if (error != EBADF) ::close(listener_fd);
                return;
        }
    }
}

}  // namespace zembrook::bridge
