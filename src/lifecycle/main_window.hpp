#pragma once
// The main window (the webview window "main") as the areas reach it. The
// composition root fills `MainWindow` with the window shell's window and
// places it among the area services; tests give a stand-in.
//
// Bringing the program forward means one of two things while a Godot editor
// is hosted: focusing the chat in the editor's dock, or raising the main
// window. No editor is hosted in this build yet (the editor area answers
// that none is open), so `show_main_window` always raises the window.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.hpp"
#include "ipc/app_state.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook::lifecycle {

inline constexpr std::string_view kMainWindowLabel = "main";

class MainWindow : public ipc::AreaService {
public:
    // Whether the window "main" exists now.
    virtual bool exists() = 0;
    // Whether it is visible; a missing window or a failed query is not.
    virtual bool visible() = 0;
    // Posted to the main thread: unminimise, show, ask the window manager
    // to activate it, focus, above all others and back, focus again; each
    // failure is dropped. From any thread.
    virtual void bring_forward() = 0;
    // Posted to the main thread: unminimise, show, focus. From any thread.
    virtual void bring_forward_plainly() = 0;
    // Asks the shell to exit with `status` (the run-event handler may hold it).
    virtual void request_exit(int status) = 0;

    // The main thread only, from here on.
    virtual bool minimize() = 0;
    virtual std::optional<std::string> title() = 0;
    virtual void set_title(std::string_view title) = 0;

    // A native question above the main window, not blocking: `answer` gets
    // the pressed button's index, or nothing when the dialog was closed.
    struct Question {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        bool warning = false;
    };
    virtual void ask(Question question, std::function<void(std::optional<std::size_t>)> answer) = 0;
};

// Set while the editor host has hidden the main window in favour of the
// hosted editor; cleared when the main window gains focus.
std::atomic<bool>& main_window_hidden_for_editor();

// Focuses the chat in the hosted editor; false when no editor is open.
bool focus_editor_chat();

// Brings the program forward: the editor's chat when an editor is open and
// preferred (or the main window is not visible), else the main window.
void show_main_window(MainWindow& window, bool prefer_editor);

// Tells the pages which chat to bring forward, and where: "dock" (the
// hosted editor's) or "window" (the main window).
struct OpenChatRequest {
    std::string chat_id;
    std::string page;
    bool play = false;
};
ZEMBROOK_RECORD(OpenChatRequest, codec::required<&R::chat_id>("chatId"), codec::required<&R::page>("page"),
                codec::required<&R::play>("play"));
ZEMBROOK_RECORD_IN_SOURCE(OpenChatRequest);
inline constexpr ipc::EventEntry kOpenChatEvent = ipc::event<OpenChatRequest>("desktop:open_chat");

// Brings a chat forward after the person came back through a notice: the
// editor's dock when the hosted editor shows the chat there (never today:
// no editor is hosted), else the main window (unminimised, shown, focused,
// when it exists); then "desktop:open_chat" goes to every page.
void open_chat_from_notification(MainWindow* window, std::string_view chat_id, bool play);

// The trigger of closing the editor host: one of the known words, else "other".
std::string_view normalize_close_trigger(std::optional<std::string_view> trigger);

}  // namespace zembrook::lifecycle
