#pragma once
// Stand-in for the cloud service's export template origin, in the test's own
// process: a Boost.Beast HTTP/1.1 server on 127.0.0.1 (a port of the
// system's choice) that serves the bodies a test puts at paths, with the
// faults a test asks for (redirects, stalls), and counts requests.
// CONTRACT.md beside it.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zembrook::test {

class TemplateOrigin {
public:
    enum class Length {
        exact,  // Content-Length is the body's size
        none,   // no Content-Length: the body ends when the connection closes
        lying,  // Content-Length is `stated`, whatever the body's size
    };
    struct Answer {
        int status = 200;
        std::string body;
        Length length = Length::exact;
        std::uint64_t stated = 0;
        std::string location;  // a Location header when not empty
        // Sends this many bytes of the body, then waits for release() before
        // the rest; none: the whole body at once.
        std::optional<std::size_t> stall_after;
    };

    TemplateOrigin() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~TemplateOrigin() {
        release();
        io_.stop();
        thread_.join();
    }
    TemplateOrigin(const TemplateOrigin&) = delete;
    TemplateOrigin& operator=(const TemplateOrigin&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void put(const std::string& path, Answer answer) {
        std::lock_guard lock(lock_);
        answers_[path] = std::make_shared<const Answer>(std::move(answer));
    }
    // A redirect answer at `path` to `location` (absolute or relative).
    void redirect(const std::string& path, const std::string& location, int status = 302) {
        put(path, Answer{status, "moved", Length::exact, 0, location, std::nullopt});
    }
    // Lets every stalled body, and any later one, go on.
    void release() {
        std::lock_guard lock(lock_);
        released_ = true;
        stall_changed_.notify_all();
    }
    // Waits (up to the deadline) until a stalled body has sent its first part.
    bool wait_until_stalled(std::chrono::seconds deadline = std::chrono::seconds(10)) {
        std::unique_lock lock(lock_);
        return stall_changed_.wait_for(lock, deadline, [&] { return stalled_ > 0; });
    }
    int requests() const { return requests_; }
    // The value of a request header of the last request ("" when absent);
    // names in any letter case.
    std::string last_header(const std::string& name) const {
        std::lock_guard lock(lock_);
        auto it = last_headers_.find(lower(name));
        return it == last_headers_.end() ? std::string() : it->second;
    }

private:
    static std::string lower(std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }

    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
            if (ec) return;
            serve(std::move(socket));
            accept();
        });
    }

    // One request per connection; the connection closes after the answer.
    void serve(boost::asio::ip::tcp::socket socket) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        boost::system::error_code ec;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        ++requests_;
        static const auto kNotHere = std::make_shared<const Answer>(Answer{404, "not here"});
        std::shared_ptr<const Answer> found = kNotHere;
        {
            std::lock_guard lock(lock_);
            last_headers_.clear();
            for (const auto& field : request) last_headers_[lower(std::string(field.name_string()))] = std::string(field.value());
            auto it = answers_.find(std::string(request.target()));
            if (it != answers_.end()) found = it->second;
        }
        const Answer& answer = *found;  // shared, not copied: a body may be large
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
        if (answer.length == Length::exact) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        if (answer.length == Length::lying) head += "Content-Length: " + std::to_string(answer.stated) + "\r\n";
        if (!answer.location.empty()) head += "Location: " + answer.location + "\r\n";
        head += "\r\n";
        boost::asio::write(socket, boost::asio::buffer(head), ec);
        std::string_view body = answer.body;
        if (!ec && answer.stall_after) {
            std::size_t first = std::min(*answer.stall_after, body.size());
            boost::asio::write(socket, boost::asio::buffer(body.substr(0, first)), ec);
            body.remove_prefix(first);
            std::unique_lock lock(lock_);
            ++stalled_;
            stall_changed_.notify_all();
            stall_changed_.wait(lock, [&] { return released_; });
        }
        if (!ec) boost::asio::write(socket, boost::asio::buffer(body.data(), body.size()), ec);
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    mutable std::mutex lock_;  // guards answers_, last_headers_, stalled_, released_
    std::condition_variable stall_changed_;
    int stalled_ = 0;  // bodies that have stopped at their stall
    bool released_ = false;
    std::map<std::string, std::shared_ptr<const Answer>> answers_;
    std::map<std::string, std::string> last_headers_;
    std::thread thread_;
};

}  // namespace zembrook::test
