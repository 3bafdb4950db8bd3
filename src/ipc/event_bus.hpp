#pragma once
// Events from the program to its pages: one emit(name, payload) reaches every
// registered sink (the window shell registers its web views; the bridge's
// subscribers come later). Payloads are never logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::ipc {

// Called on the emitting thread, which may be any thread: a sink that must
// reach the GTK thread posts its work there.
using EventSink = std::function<void(std::string_view name, std::string_view payload_json)>;

class EventBus {
public:
    using SinkId = std::uint64_t;

    SinkId add_sink(EventSink sink);
    void remove_sink(SinkId id);

    void emit(std::string_view name, const codec::Json& payload) { emit_text(name, payload.dump()); }
    void emit_text(std::string_view name, const std::string& payload_json);
    template <class T>
    void emit_record(std::string_view name, const T& record) {
        emit_text(name, codec::write(record));
    }

private:
    struct Entry {
        SinkId id;
        std::shared_ptr<EventSink> sink;
    };
    // Guards sinks_ and next_id_; sinks are called outside it, so a sink may
    // emit or unregister without deadlock.
    std::mutex mutex_;
    std::vector<Entry> sinks_;
    SinkId next_id_ = 1;
};

// The program's one bus.
EventBus& event_bus();

inline void emit(std::string_view name, const codec::Json& payload) { event_bus().emit(name, payload); }

}  // namespace zembrook::ipc
