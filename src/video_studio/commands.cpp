// The video studio's commands: opening a video in the person's player (a
// blocking job: the opener runs to its end).

#include "video_studio/commands.hpp"

#include "ipc/command_work.hpp"
#include "video_studio/video_open.hpp"

namespace zembrook {
namespace {

using namespace ipc;

Status video_studio_open_video(std::string path) {
    return run_blocking<void>([path = std::move(path)]() -> Status { return video_studio::open_video(path); });
}

constexpr CommandEntry kCommands[] = {
    async_command<&video_studio_open_video>("video_studio_open_video", "path"),
};

}  // namespace

std::span<const ipc::CommandEntry> video_studio_commands() { return kCommands; }

}  // namespace zembrook
