#pragma once
// Inside the shell: the GTK and WebKit objects behind App. Included only by
// src/shell/*.cpp.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <set>
#include <thread>

#include "shell/shell.hpp"

namespace zembrook::shell {

// A drag of files over a window's web view (drag_drop.cpp).
struct DragState {
    bool inside = false;         // a drag is over the view
    bool entered = false;        // its files are known and "drag-enter" went out
    bool leave_pending = false;  // a leave waits to see whether a drop follows
    std::vector<std::string> paths;
    int x = 0, y = 0;            // the pointer in the view
    guint leave_source = 0;      // the idle that reports the leave, while pending
};

struct Window {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Handler ids of `plugin:event|listen` by event name; cleared when the page reloads.
    std::map<std::string, std::set<std::uint64_t>> listeners;
    bool minimized = false;
    bool maximizable = true;
    DragState drag;
};

struct Builder::Impl {
    AppInfo info;
    Paths paths;
    std::vector<WindowOptions> windows;
    std::function<void(App&, std::vector<std::string>, std::string)> second_launch;
    std::vector<std::string> deep_link_schemes;
    std::vector<std::pair<std::string, SchemeHandler>> schemes;
    Admission admit;
    InvokeHandler invoke;
    std::function<Status(App&)> setup;
    std::function<void(App&, std::string_view, PageLoad)> page_load;
    std::string website_data, website_cache;
    std::function<Status(std::string_view)> external_opener;
    std::function<void(std::string_view, std::string_view)> page_events;
};

struct App::Impl {
    App* app = nullptr;
    Builder::Impl config;
    GtkApplication* gtk = nullptr;
    WebKitWebContext* context = nullptr;
    std::thread::id main_thread;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::string> start_links;
    std::function<void(App&, RunEvent&)> on_event;
    int exit_code = 0;
    bool exiting = false;
    bool setup_failed = false;
    bool started = false;

    Window* find(std::string_view label) const;
    Window* find(WebKitWebView* view) const;
    Status add_window(const WindowOptions& options);
    void fire(RunEvent& event);
    void request_exit(std::optional<int> code);
    void finish_exit(int code);
    // Does the web view show the program's own interface in its main frame?
    bool shows_app_origin(WebKitWebView* view) const;
    std::string app_origin() const;
};

// The IPC bridge and the schemes (ipc.cpp).
void install_web_context(App::Impl& impl);
void attach_ipc(App::Impl& impl, Window& window);
void emit_in(Window& window, std::string_view event, const std::string& payload_json);

// Reports files dragged onto the window's view to its page (drag_drop.cpp).
void attach_drag_events(Window& window);
// Before the window's record goes: drops the pending leave report.
void detach_drag_events(Window& window);
// Asks the X11 window manager to activate the window; nothing without one.
void request_active_window(GtkWidget* window);

// The shell's own operations behind "plugin:" names (builtin_operations.cpp).
void run_builtin_operation(App::Impl& impl, Window& window, const std::string& name, const codec::Json& args,
                           Reply reply);

// Test hooks, compiled only into test builds (test_hooks.cpp).
void test_hook_dialog_shown(GtkWidget* dialog, const MessageDialog& shown);
// True when the hook answers the file dialog in the person's place (the
// dialog is then not shown).
bool test_hook_file_dialog(const FileDialog& shown, std::function<void(Result<std::vector<std::string>>)>& answer);
void test_hook_page_finished(App::Impl& impl, Window& window);
void test_hook_window_added(Window& window);
void test_hook_exit_begun();
void test_hook_run_ended();

// A GLib closure that runs a std::function once on the main context.
void invoke_on_main(std::function<void()> work);

}  // namespace zembrook::shell
