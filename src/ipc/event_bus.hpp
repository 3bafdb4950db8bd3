#pragma once
// Events from the program to its pages. Each event is declared once, with the
// type of its payload, by the area that emits it, and listed with the area's
// commands (`<area>_events()` beside `<area>_commands()`):
//
//     inline constexpr ipc::EventEntry kTurnStreamedEvent = ipc::event<std::string>("desktop:turn_streamed");
//     ipc::emit(kTurnStreamedEvent, chat_id);
//
// Emitting goes only through a declaration, so the page's generated event
// definitions (zembrook_page_types) name every event the program sends, with
// its payload. One emit reaches every registered sink (the window shell
// registers its web views; the bridge listens by name for its pages). Payloads are
// never logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::ipc {

// An event as the page's definitions see it: its name and its payload's
// TypeScript form.
struct EventInfo {
    std::string_view name;
    void (*payload_ts)(codec::TsWriter&) = nullptr;
};

// A declared event whose payload is a T, written by the codec kit (void: none).
template <class T>
struct EventEntry {
    std::string_view name;
    constexpr operator EventInfo() const { return EventInfo{name, &codec::ts_type<T>}; }
};

// An event without a payload: the page receives null.
inline void null_ts(codec::TsWriter& w) { w.text("null"); }
template <>
struct EventEntry<void> {
    std::string_view name;
    constexpr operator EventInfo() const { return EventInfo{name, &null_ts}; }
};

template <class T>
constexpr EventEntry<T> event(std::string_view name) {
    return EventEntry<T>{name};
}

// Called on the emitting thread, which may be any thread: a sink that must
// reach the GTK thread posts its work there.
using EventSink = std::function<void(std::string_view name, std::string_view payload_json)>;

class EventBus {
public:
    using SinkId = std::uint64_t;

    SinkId add_sink(EventSink sink);
    void remove_sink(SinkId id);
    // A listener for one event name (the bridge's page subscriptions): the
    // handler gets each payload of that name. Removed with remove_sink.
    SinkId listen(std::string name, std::function<void(std::string_view payload_json)> handler);
    // An event a page emitted itself: the window shell has already shown it
    // to its pages, so only the named listeners hear it.
    void tell_listeners(std::string_view name, std::string_view payload_json);

    // The payload converts to the declared type; it never chooses the type.
    template <class T>
    void emit(const EventEntry<T>& event, const std::type_identity_t<T>& payload) {
        emit_text(event.name, codec::write(payload));
    }
    void emit(const EventEntry<void>& event) { emit_text(event.name, "null"); }

private:
    void emit_text(std::string_view name, const std::string& payload_json);

    struct Entry {
        SinkId id;
        std::shared_ptr<EventSink> sink;
        std::string listening;  // a listener's event name; empty for a sink of every event
    };
    void deliver(std::string_view name, std::string_view payload_json, bool listeners_only);
    // Guards sinks_ and next_id_; sinks are called outside it, so a sink may
    // emit or unregister without deadlock.
    std::mutex mutex_;
    std::vector<Entry> sinks_;
    SinkId next_id_ = 1;
};

// The program's one bus.
EventBus& event_bus();

template <class T>
void emit(const EventEntry<T>& event, const std::type_identity_t<T>& payload) {
    event_bus().emit(event, payload);
}
inline void emit(const EventEntry<void>& event) { event_bus().emit(event); }

}  // namespace zembrook::ipc
