// Feeds arbitrary bytes to the bridge's readers: a peer's text frame and the
// WebSocket framing must refuse or read without crashing or growing past
// their bounds, and a read message must still read after its envelope is
// written back.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/protocol/frames.hpp"
#include "bridge/protocol/http_head.hpp"
#include "bridge/protocol/websocket_frames.hpp"

using namespace zembrook::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto message = parse_client_message(text)) {
        auto written = zembrook::codec::write<BridgeClientMessage, OneMemberKindCodec<BridgeClientMessage>>(*message);
        if (!parse_client_message(written)) std::abort();
    }
    (void)parse_request_head(text, 64);
    WsReader reader(1024, 4096);
    reader.feed(text);
    for (int i = 0; i < 64; ++i) {
        auto event = reader.next();
        if (event.kind == WsEvent::Kind::need_more || event.kind == WsEvent::Kind::failed) break;
        if (event.data.size() > 4096) std::abort();
    }
    return 0;
}
