#pragma once
// What the running program does with a later launch (the shell hands over
// its arguments and working folder) and with deep links.

#include <string>
#include <string_view>
#include <vector>

namespace zembrook::shell {
class App;
}

namespace zembrook::app {

// In order: a lone "zembrook:" link among the arguments is announced to the
// page ("deep-link://new-url") and handled; an agent-launch request goes to
// its thread; otherwise the program comes forward.
void on_second_launch(shell::App& app, std::vector<std::string> args, std::string cwd);

// Runs the deep-link routes for one link, inside the activity marker "deep_link".
void deliver_deep_link(shell::App& app, std::string_view link);

// The process's own arguments, for its agent-launch request.
void remember_process_arguments(int argc, char** argv);

// The links the process was started with, then its own agent-launch request
// (once, at the end of setup).
void handle_start_arguments(shell::App& app);

}  // namespace zembrook::app
