#pragma once
// Standard error into a pipe for a test's length, so the lines the code
// under test writes can be waited for.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "path_policy/owned_fd.hpp"
#include "support/time_scale.hpp"

namespace zembrook {

class StderrPipe {
    using Clock = std::chrono::steady_clock;

public:
    StderrPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_end_ = UniqueFd(fds[0]);
        saved_ = UniqueFd(::dup(STDERR_FILENO));
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
    }
    ~StderrPipe() {
        if (saved_) ::dup2(saved_.get(), STDERR_FILENO);
    }
    bool ok() const { return read_end_ && saved_; }

    // Waits for `line`, written after everything read so far; the text
    // before it is kept for other_lines().
    bool wait_for(const std::string& line, Clock::duration within) {
        auto deadline = Clock::now() + test::scaled(std::chrono::duration_cast<std::chrono::milliseconds>(within));
        for (;;) {
            if (auto at = buffer_.find(line); at != std::string::npos) {
                skipped_ += buffer_.substr(0, at);
                buffer_.erase(0, at + line.size());
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= std::chrono::milliseconds(0)) return false;
            pollfd p{read_end_.get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            char chunk[512];
            ssize_t n = ::read(read_end_.get(), chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Whatever was written and not waited for.
    std::string other_lines() {
        pollfd p{read_end_.get(), POLLIN, 0};
        char chunk[512];
        while (::poll(&p, 1, 0) > 0) {
            ssize_t n = ::read(read_end_.get(), chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return skipped_ + buffer_;
    }

private:
    UniqueFd read_end_;
    UniqueFd saved_;
    std::string buffer_;
    std::string skipped_;
};

}  // namespace zembrook
