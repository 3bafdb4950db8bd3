#include "lifecycle/main_window.hpp"

#include "editor/open_editor.hpp"

namespace zembrook::lifecycle {

std::atomic<bool>& main_window_hidden_for_editor() {
    static std::atomic<bool> hidden{false};
    return hidden;
}

bool focus_editor_chat() {
    auto open = editor::get_open_editor_project();
    if (!open) return false;
    if (open->chat_in_app_window) return true;
    // Whether the dock heard it is not known: the page cannot tell either.
    (void)editor::send_to_editor_plugin(R"({"focusChat":{}})");
    return true;
}

void show_main_window(MainWindow& window, bool prefer_editor) {
    if (editor::get_open_editor_project()) {
        if ((prefer_editor || !window.visible()) && focus_editor_chat()) return;
    }
    if (!window.exists()) return;
    window.bring_forward();
}

void open_chat_from_notification(MainWindow* window, std::string_view chat_id, bool play) {
    // The dock case needs an open editor showing this chat; none is hosted
    // in this build (get_open_editor_project answers none).
    if (window != nullptr && window->exists()) window->bring_forward_plainly();
    ipc::emit(kOpenChatEvent, OpenChatRequest{std::string(chat_id), "window", play});
}

std::string_view normalize_close_trigger(std::optional<std::string_view> trigger) {
    for (std::string_view known : {"chat", "switch", "projects", "new_game", "uninstall"})
        if (trigger == known) return known;
    return "other";
}

}  // namespace zembrook::lifecycle

#include "lifecycle/quit.hpp"

namespace zembrook::lifecycle {

std::atomic<bool>& quitting_during_turn() {
    static std::atomic<bool> quitting{false};
    return quitting;
}

}  // namespace zembrook::lifecycle

// The codecs of the records main_window.hpp declares.
namespace zembrook::lifecycle {
ZEMBROOK_RECORD_CODEC(OpenChatRequest);
}  // namespace zembrook::lifecycle
