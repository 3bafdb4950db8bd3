#pragma once
// The editor area's commands: the page's note whether the app's own window
// shows the chat, stored for the chat move that will read it; and its events
// for the page.

#include <span>
#include <string>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

// A message of the editor add-on for a page outside the editor; `message` is
// the add-on's JSON text.
struct EditorPageMessage {
    std::string message;
};
ZEMBROOK_RECORD(EditorPageMessage, required<&R::message>("message"));
ZEMBROOK_RECORD_IN_SOURCE(EditorPageMessage);

// Declared for the page, which listens for them; nothing emits them yet: the
// editor host and its channel that send them are still to come (the payloads
// whose shape they fix are free JSON until then).
inline constexpr ipc::EventEntry kEditorHostClosedEvent = ipc::event<codec::Json>("desktop:editor_host_closed");
inline constexpr ipc::EventEntry kQuitKeptEditorEvent = ipc::event<codec::Json>("desktop:quit_kept_editor");
inline constexpr ipc::EventEntry kChatHostChangedEvent = ipc::event<codec::Json>("desktop:chat_host_changed");
inline constexpr ipc::EventEntry kEditorPageMessageEvent = ipc::event<EditorPageMessage>("desktop:editor_page_message");

std::span<const ipc::CommandEntry> editor_commands();
std::span<const ipc::EventInfo> editor_events();

}  // namespace zembrook
