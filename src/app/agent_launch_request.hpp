#pragma once
// The running application's side of an agent-launch request (the options
// --open-game, --your-own-agent, --2d, --answer-to): from this process's own
// arguments at start, and from every later launch. Each request is carried
// out on its own thread "zembrook-agent-launch", which writes the answer
// into the answer file the request names.
//
// The answer goes only into the private answer folder (see
// agent_launch_client.hpp): an answer file anywhere else is refused and
// nothing is written, so a launch line cannot make the program write a file
// of its choosing.

#include <filesystem>
#include <span>
#include <string>

#include "app/agent_launch_args.hpp"
#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::ipc {
class AppHandle;
}

namespace zembrook::app {

// True when the arguments carry an agent-launch request, whether or not
// its thread could be started ("agent_launch_unstarted:" on standard error).
bool spawn_agent_launch_thread(ipc::AppHandle& app, std::span<const std::string> args,
                               const std::filesystem::path& working_folder);

// The request's answer: {"ok": true, ...} or {"ok": false, "error": code}.
codec::Json agent_launch_answer(ipc::AppHandle& app, const AgentLaunchArgs& request);

// Carries the request out, logs "agent_launch_answered" or
// "agent_launch_failed:<error>", and writes the answer when a file is named.
void run_agent_launch_request(ipc::AppHandle& app, const AgentLaunchArgs& request);

// Whether `file` is a plain name directly inside one of this user's private
// answer folders (the one under $XDG_RUNTIME_DIR or the one under the
// temporary folder, compared by identity, so a client that saw another
// environment is still answered): "agent_launch_answer_outside_folder:<file>"
// when not.
Status check_agent_launch_answer_file(const std::filesystem::path& file);

}  // namespace zembrook::app
