#pragma once
// Stand-in for the cloud service's export template origin, in the test's own
// process: a Boost.Beast HTTP/1.1 server on 127.0.0.1 (a port of the
// system's choice) that serves the bodies a test puts at paths, with the
// faults a test asks for, and counts requests. CONTRACT.md beside it.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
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
    };

    TemplateOrigin() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~TemplateOrigin() {
        io_.stop();
        thread_.join();
    }
    TemplateOrigin(const TemplateOrigin&) = delete;
    TemplateOrigin& operator=(const TemplateOrigin&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void put(const std::string& path, Answer answer) {
        std::lock_guard lock(lock_);
        answers_[path] = std::move(answer);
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
        Answer answer{404, "not here", Length::exact, 0};
        {
            std::lock_guard lock(lock_);
            last_headers_.clear();
            for (const auto& field : request) last_headers_[lower(std::string(field.name_string()))] = std::string(field.value());
            auto it = answers_.find(std::string(request.target()));
            if (it != answers_.end()) answer = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
        if (answer.length == Length::exact) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        if (answer.length == Length::lying) head += "Content-Length: " + std::to_string(answer.stated) + "\r\n";
        head += "\r\n";
        boost::asio::write(socket, boost::asio::buffer(head), ec);
        if (!ec) boost::asio::write(socket, boost::asio::buffer(answer.body), ec);
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    mutable std::mutex lock_;  // guards answers_, last_headers_
    std::map<std::string, Answer> answers_;
    std::map<std::string, std::string> last_headers_;
    std::thread thread_;
};

}  // namespace zembrook::test
