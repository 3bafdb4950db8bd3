#pragma once
// Stand-in for the cloud service's release notice, in the test's own
// process: an HTTP/1.1 server on 127.0.0.1 (a port of the system's choice)
// that answers every request with the status and body the test sets
// (200 and {"latest":"3.7.8","downloadPage":"https://zembrook.com/download"}
// at first), closes the connection after each answer, and counts the
// requests and keeps the last request line ("GET /v1/linux/app/version
// HTTP/1.1"). Contract: what the release notice reader expects of
// "<service>/v1/linux/app/version": a JSON object with `latest` and
// `downloadPage` texts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace zembrook::test {

class FakeReleaseService {
public:
    FakeReleaseService() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeReleaseService() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void answer(int status, std::string body) {
        std::lock_guard lock(lock_);
        status_ = status;
        body_ = std::move(body);
    }
    int requests() const { return requests_; }
    std::string last_request_line() const {
        std::lock_guard lock(lock_);
        return last_line_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string reply;
            {
                std::lock_guard lock(lock_);
                last_line_ = request.substr(0, request.find("\r\n"));
                reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            }
            ++requests_;
            (void)::write(client, reply.data(), reply.size());
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex lock_;  // guards status_, body_, last_line_
    int status_ = 200;
    std::string body_ = R"({"latest":"3.7.8","downloadPage":"https://zembrook.com/download"})";
    std::string last_line_;
    std::thread thread_;
};

}  // namespace zembrook::test
