#pragma once
// Where the window shell meets the command surface: a page's call goes to the
// invoke entry with its name, arguments and the calling view's label, and
// the event bus's emissions go out to the pages.

#include <string>

#include "codec/json.hpp"
#include "ipc/command_call.hpp"

namespace zembrook::shell {
class App;
class Reply;
struct InvokeCall;
}  // namespace zembrook::shell

namespace zembrook::ipc {
class AppHandle;
}

namespace zembrook::app {

// The application handle the command surface and its families hold: it
// lives as long as the process.
ipc::AppHandle& shell_app_handle(shell::App& app);

// Hands one call to the invoke entry; a name no command has is answered
// "Command <name> not found", and every call before AppState exists is
// refused with "app_not_started".
void handle_shell_invoke(shell::App& app, shell::InvokeCall call, shell::Reply reply);

// Hands a call to the invoke entry as one from the window `label`'s own page
// (the bridge's pages call so as the main window); a name no command has is
// answered with the surface's text.
void invoke_from_window(shell::App& app, std::string label, std::string name, codec::Json args,
                        ipc::Resolver resolver);

// Registers the shell's web views as a sink of the program's event bus.
void connect_event_bus(shell::App& app);

}  // namespace zembrook::app
