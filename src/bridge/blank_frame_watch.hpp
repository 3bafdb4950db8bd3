#pragma once
// After a game run reports it is ready, two looks at its frame 2 s and 5 s
// later; when both are the same single colour the interface hears
// "desktop:play_frame_blank" and the product event
// "desktop.play_frame_blank" is recorded.

#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "bridge/editor_calls.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::bridge {

struct PlayFrameBlank {
    std::string chat_id;
    std::string colour;
    std::string started_by;
};
ZEMBROOK_RECORD(PlayFrameBlank, required<&R::chat_id>("chatId"), required<&R::colour>("colour"),
                required<&R::started_by>("startedBy"));
ZEMBROOK_RECORD_IN_SOURCE(PlayFrameBlank);

struct BlankWatchInputs {
    std::string chat_id;
    std::string telemetry_context;
    std::string started_by;  // "press", "auto" or "received"
};

// Sends the interface event (declared by the play area, whose commands start
// the watch); an error is logged, not fatal.
using BlankEventEmitter = std::function<Status(const PlayFrameBlank&)>;
// Records the product event (name, properties, telemetry context); the
// caller adds the surface property.
using ProductEventRecorder = std::function<void(std::string_view, codec::Json, const std::string&)>;

// Runs to its end on the calling thread (the play command gives it one).
void watch_play_frame_blank(const Bridge& bridge, BlankWatchInputs inputs, const BlankEventEmitter& emit,
                            const ProductEventRecorder& record);

// "#" and six hexadecimal digits as the game wrote it, or nothing.
std::optional<std::string> read_flat_frame_colour(const codec::Json& reply);

}  // namespace zembrook::bridge
