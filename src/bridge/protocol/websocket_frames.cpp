#include "bridge/protocol/websocket_frames.hpp"

#include "base/utf8.hpp"

namespace zembrook::bridge {
namespace {

WsEvent failed(std::uint16_t code) { return WsEvent{WsEvent::Kind::failed, {}, code}; }

}  // namespace

WsEvent WsReader::need_more() {
    // Only a frame not yet whole stays buffered, so what a peer holds here is
    // bounded by one frame and one read.
    if (consumed_ > 0) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return {};
}

WsEvent WsReader::next() {
    for (;;) {
        std::string_view in(buffer_);
        in.remove_prefix(consumed_);
        if (in.size() < 2) return need_more();
        auto b0 = static_cast<std::uint8_t>(in[0]), b1 = static_cast<std::uint8_t>(in[1]);
        bool fin = b0 & 0x80;
        if (b0 & 0x70) return failed(kWsProtocolError);  // no extension was agreed
        auto opcode = static_cast<WsOpcode>(b0 & 0x0f);
        if (!(b1 & 0x80)) return failed(kWsProtocolError);  // a client's frames are masked
        std::uint64_t length = b1 & 0x7f;
        std::size_t header = 2;
        if (length == 126) {
            if (in.size() < 4) return need_more();
            length = (std::uint64_t(std::uint8_t(in[2])) << 8) | std::uint8_t(in[3]);
            header = 4;
        } else if (length == 127) {
            if (in.size() < 10) return need_more();
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | std::uint8_t(in[2 + i]);
            header = 10;
        }
        const bool control = static_cast<std::uint8_t>(opcode) & 0x08;
        switch (opcode) {
            case WsOpcode::continuation:
                if (!message_kind_) return failed(kWsProtocolError);
                break;
            case WsOpcode::text:
            case WsOpcode::binary:
                if (message_kind_) return failed(kWsProtocolError);
                break;
            case WsOpcode::close:
            case WsOpcode::ping:
            case WsOpcode::pong:
                if (!fin || length > 125) return failed(kWsProtocolError);
                break;
            default:
                return failed(kWsProtocolError);
        }
        // Sizes are checked from the header, before the payload is buffered.
        if (!control && (length > max_frame_ || message_.size() + length > max_message_)) return failed(kWsTooBig);
        if (in.size() < header + 4 + length) return need_more();
        const char* mask = in.data() + header;
        std::string payload(in.substr(header + 4, length));
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        consumed_ += header + 4 + length;
        if (consumed_ > 65536 && consumed_ * 2 > buffer_.size()) {
            buffer_.erase(0, consumed_);
            consumed_ = 0;
        }
        if (control) {
            if (opcode == WsOpcode::ping) return {WsEvent::Kind::ping, std::move(payload), 0};
            if (opcode == WsOpcode::pong) return {WsEvent::Kind::pong, {}, 0};
            std::uint16_t code = 0;
            if (payload.size() == 1) return failed(kWsProtocolError);
            if (payload.size() >= 2) code = std::uint16_t((std::uint8_t(payload[0]) << 8) | std::uint8_t(payload[1]));
            if (payload.size() > 2 && !is_valid_utf8(std::string_view(payload).substr(2)))
                return failed(kWsInvalidText);
            return {WsEvent::Kind::close, {}, code};
        }
        if (opcode != WsOpcode::continuation) message_kind_ = opcode;
        message_ += payload;
        if (!fin) continue;
        WsOpcode kind = *message_kind_;
        message_kind_.reset();
        std::string message = std::move(message_);
        message_.clear();
        if (kind == WsOpcode::text) {
            if (!is_valid_utf8(message)) return failed(kWsInvalidText);
            return {WsEvent::Kind::text, std::move(message), 0};
        }
        return {WsEvent::Kind::binary, std::move(message), 0};
    }
}

std::string ws_frame(WsOpcode opcode, std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 10);
    out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
    if (payload.size() < 126) {
        out.push_back(static_cast<char>(payload.size()));
    } else if (payload.size() <= 0xffff) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(payload.size() >> 8));
        out.push_back(static_cast<char>(payload.size() & 0xff));
    } else {
        out.push_back(static_cast<char>(127));
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((std::uint64_t(payload.size()) >> (8 * i)) & 0xff));
    }
    out.append(payload);
    return out;
}

std::string ws_close_frame(std::optional<std::uint16_t> code, std::string_view reason) {
    std::string payload;
    if (code) {
        payload.push_back(static_cast<char>(*code >> 8));
        payload.push_back(static_cast<char>(*code & 0xff));
        payload.append(reason.substr(0, 123));
    }
    return ws_frame(WsOpcode::close, payload);
}

}  // namespace zembrook::bridge
