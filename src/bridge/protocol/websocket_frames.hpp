#pragma once
// RFC 6455 framing for the server side: frames from a peer must be masked;
// control frames are short and whole; fragments are joined into messages,
// bounded before anything is buffered; text is checked to be UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook::bridge {

enum class WsOpcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// What the reader gives for the bytes so far.
struct WsEvent {
    enum class Kind {
        need_more,   // nothing complete yet
        text,        // a whole text message
        binary,      // a whole binary message
        close,       // the peer's close frame
        ping,        // answer with a pong carrying `data`
        pong,
        failed,      // the stream is broken; close with `close_code`
    };
    Kind kind = Kind::need_more;
    std::string data;
    std::uint16_t close_code = 0;
};

class WsReader {
public:
    WsReader(std::size_t max_frame, std::size_t max_message) : max_frame_(max_frame), max_message_(max_message) {}

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // New bounds for frames and messages from here on (a peer gets larger
    // ones once it has proved itself).
    void set_limits(std::size_t max_frame, std::size_t max_message) {
        max_frame_ = max_frame;
        max_message_ = max_message;
    }
    // The next event from what has been fed.
    WsEvent next();
    // Bytes waiting that no event has taken yet.
    std::size_t buffered() const { return buffer_.size() - consumed_; }

private:
    WsEvent need_more();

    std::size_t max_frame_;
    std::size_t max_message_;
    std::string buffer_;
    std::size_t consumed_ = 0;
    std::optional<WsOpcode> message_kind_;  // a fragmented message under way
    std::string message_;
};

// A whole unmasked server frame.
std::string ws_frame(WsOpcode opcode, std::string_view payload);
// A close frame: with a code and reason, or empty.
std::string ws_close_frame(std::optional<std::uint16_t> code, std::string_view reason = {});

// Close codes the bridge uses for broken streams.
inline constexpr std::uint16_t kWsProtocolError = 1002;
inline constexpr std::uint16_t kWsInvalidText = 1007;
inline constexpr std::uint16_t kWsPolicy = 1008;
inline constexpr std::uint16_t kWsTooBig = 1009;
inline constexpr std::uint16_t kWsTryAgainLater = 1013;

}  // namespace zembrook::bridge
