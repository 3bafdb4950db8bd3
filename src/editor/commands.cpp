// The editor area's commands: whether the app's own window shows the chat,
// stored for the chat move that will read it (chat_host_flags.hpp); and its
// events.

#include "editor/commands.hpp"

#include "editor/chat_host_flags.hpp"

namespace zembrook {
namespace {

using namespace ipc;

void note_window_shows_chat(bool shows) { set_window_shows_chat(shows); }

constexpr CommandEntry kCommands[] = {
    sync_command<&note_window_shows_chat>("note_window_shows_chat", "shows"),
};

constexpr EventInfo kEvents[] = {
    kEditorHostClosedEvent,
    kQuitKeptEditorEvent,
    kChatHostChangedEvent,
    kEditorPageMessageEvent,
};

}  // namespace

std::span<const ipc::CommandEntry> editor_commands() { return kCommands; }
std::span<const ipc::EventInfo> editor_events() { return kEvents; }

}  // namespace zembrook

// The codecs of the records commands.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(EditorPageMessage);
}  // namespace zembrook
