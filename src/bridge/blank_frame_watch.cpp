#include "bridge/blank_frame_watch.hpp"

#include <cstdio>
#include <thread>

namespace zembrook::bridge {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> look_at_frame(const Bridge& bridge) {
    codec::Json params = codec::Json::Object{};
    params["format"] = "jpeg";
    params["max_size"] = 64;
    auto reply = request_game_capture(bridge, "game.see.screenshot", std::move(params));
    if (!reply) return std::nullopt;
    return read_flat_frame_colour(*reply);
}

}  // namespace

std::optional<std::string> read_flat_frame_colour(const codec::Json& reply) {
    const codec::Json* flat = reply.find("flat");
    const std::string* text = flat ? flat->as_string() : nullptr;
    if (!text || text->size() != 7 || (*text)[0] != '#') return std::nullopt;
    for (std::size_t i = 1; i < 7; ++i) {
        char c = (*text)[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    }
    return *text;
}

void watch_play_frame_blank(const Bridge& bridge, BlankWatchInputs inputs, const BlankEventEmitter& emit,
                            const ProductEventRecorder& record) {
    const auto start = Clock::now();
    std::this_thread::sleep_until(start + 2s);
    auto first = look_at_frame(bridge);
    if (!first) return;
    std::this_thread::sleep_until(start + 5s);
    auto second = look_at_frame(bridge);
    if (!second || *second != *first) return;
    if (auto sent = emit(PlayFrameBlank{inputs.chat_id, *first, inputs.started_by}); !sent)
        std::fprintf(stderr, "play_frame_blank_unsent:%s\n", sent.error().c_str());
    codec::Json properties = codec::Json::Object{};
    properties["colour"] = *first;
    properties["secondsAfterReady"] = 5;
    properties["startedBy"] = inputs.started_by;
    record("desktop.play_frame_blank", std::move(properties), inputs.telemetry_context);
}

}  // namespace zembrook::bridge

// The codecs of the records blank_frame_watch.hpp declares.
namespace zembrook::bridge {
ZEMBROOK_RECORD_CODEC(PlayFrameBlank);
}  // namespace zembrook::bridge
