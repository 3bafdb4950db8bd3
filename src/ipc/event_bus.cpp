#include "ipc/event_bus.hpp"

#include <algorithm>

namespace zembrook::ipc {

EventBus::SinkId EventBus::add_sink(EventSink sink) {
    std::lock_guard lock(mutex_);
    SinkId id = next_id_++;
    sinks_.push_back(Entry{id, std::make_shared<EventSink>(std::move(sink))});
    return id;
}

void EventBus::remove_sink(SinkId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const Entry& e) { return e.id == id; });
}

EventBus::SinkId EventBus::listen(std::string name, std::function<void(std::string_view payload_json)> handler) {
    std::lock_guard lock(mutex_);
    SinkId id = next_id_++;
    auto sink = std::make_shared<EventSink>(
        [handler = std::move(handler)](std::string_view, std::string_view payload) { handler(payload); });
    sinks_.push_back(Entry{id, std::move(sink), std::move(name)});
    return id;
}

void EventBus::emit_text(std::string_view name, const std::string& payload_json) { deliver(name, payload_json, false); }

void EventBus::tell_listeners(std::string_view name, std::string_view payload_json) { deliver(name, payload_json, true); }

void EventBus::deliver(std::string_view name, std::string_view payload_json, bool listeners_only) {
    std::vector<std::shared_ptr<EventSink>> targets;
    {
        std::lock_guard lock(mutex_);
        targets.reserve(sinks_.size());
        for (const auto& e : sinks_) {
            if (e.listening.empty() ? listeners_only : e.listening != name) continue;
            targets.push_back(e.sink);
        }
    }
    for (const auto& sink : targets) (*sink)(name, payload_json);
}

EventBus& event_bus() {
    // Lives as long as the process: pool threads may emit during exit.
    static auto* bus = new EventBus();
    return *bus;
}

}  // namespace zembrook::ipc
