// The play area's commands: the page's note that it came back from playing,
// read by the close guard (after_play_flag.hpp); and its
// events.

#include "play/commands.hpp"

#include "play/after_play_flag.hpp"

namespace zembrook {
namespace {

using namespace ipc;

void note_after_play(bool on) { set_after_play(on); }

constexpr CommandEntry kCommands[] = {
    sync_command<&note_after_play>("note_after_play", "on"),
};

constexpr EventInfo kEvents[] = {
    kPlayFrameBlankEvent,
};

}  // namespace

std::span<const ipc::CommandEntry> play_commands() { return kCommands; }
std::span<const ipc::EventInfo> play_events() { return kEvents; }

}  // namespace zembrook
