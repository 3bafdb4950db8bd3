#pragma once
// Our window shell over GTK 3 and WebKitGTK: one application object with
// windows by label, each showing a web view; custom URL schemes; calls from
// the page in (IPC) and events out; single instance per user; native dialogs
// and the clipboard; a managed-state store and the paths facility.
//
// Plain types only: GTK and WebKit stay inside src/shell/*.cpp.
//
// Threads: everything here runs on the main (GTK) thread unless it says
// otherwise. Replies (`Reply`, `SchemeReply`), `post_to_main` and `emit` may be
// called from any thread; they hop to the main thread themselves.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::shell {

class App;

struct WindowOptions {
    std::string label;
    std::string title;
    std::string url;  // full address, usually on the app scheme
    int width = 800, height = 600;
    std::optional<std::pair<int, int>> min_size, max_size;
    bool center = true;
    bool resizable = true, decorations = true, visible = true, focus = true;
    bool always_on_top = false;
    // Without maximizable the window manager is asked to offer no maximize
    // (the window's functions hint); without closable, no close.
    bool maximizable = true, closable = true;
    // The state the window is first shown in; full screen wins.
    bool fullscreen = false, maximized = false;
    // On: files dragged onto the window are reported to its page as the
    // shell's drag events, "zembrook://drag-enter", "-over", "-drop" and
    // "-leave", with the files' paths and the pointer position. The page's
    // own drag events come either way.
    bool drag_drop = true;
    // Raw RGBA pixels of a square icon (rows top to bottom); empty for none.
    std::span<const std::uint8_t> icon_rgba;
    int icon_side = 0;
};

enum class RunEventKind { exit_requested, exit, close_requested, destroyed, focus_changed };

struct RunEvent {
    explicit RunEvent(RunEventKind k, std::string window = {}, std::optional<int> code = {})
        : kind(k), label(std::move(window)), exit_code(code) {}

    RunEventKind kind;
    std::string label;             // the window, for window events
    std::optional<int> exit_code;  // exit_requested: the code asked for, if any
    bool focused = false;          // focus_changed: the new state

    // Holds back the exit or the close that the event announces.
    void prevent() { prevented_ = true; }
    bool prevented() const { return prevented_; }

    // exit: the handler ends the run itself, later, with App::end_run; the
    // loop goes on running until then.
    void defer_exit() { exit_deferred_ = true; }
    bool exit_deferred() const { return exit_deferred_; }

private:
    bool prevented_ = false;
    bool exit_deferred_ = false;
};

enum class PageLoad { started, finished };

// One call from a page.
struct InvokeCall {
    std::string name;
    codec::Json args;  // the arguments as read from the page's message ({} when none)
    std::string window_label;
    std::string webview_label;
};

// The one answer to a call; movable, callable from any thread, used once.
// A reply dropped unanswered fails the page's call with "command_unanswered".
class Reply {
public:
    struct State;
    explicit Reply(std::shared_ptr<State> state);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    ~Reply();
    void ok(std::string json);     // a JSON value
    void fail(std::string text);   // the error text the page receives

private:
    std::shared_ptr<State> state_;
};

using InvokeHandler = std::function<void(InvokeCall, Reply)>;

struct SchemeRequest {
    std::string uri;     // the whole address
    std::string path;    // its path, still percent-encoded
    std::string method;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string webview_label;
    std::string page_origin;  // origin of the page in the requesting web view
};

struct SchemeResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class SchemeReply {
public:
    struct State;
    explicit SchemeReply(std::shared_ptr<State> state);
    SchemeReply(SchemeReply&&) noexcept;
    SchemeReply& operator=(SchemeReply&&) noexcept;
    ~SchemeReply();
    void respond(SchemeResponse response);

private:
    std::shared_ptr<State> state_;
};

using SchemeHandler = std::function<void(SchemeRequest, SchemeReply)>;

// The admission of a shell operation ("plugin:..."): refusal text or success.
struct CallOrigin {
    std::string_view window_label;
    std::string_view webview_label;
    bool local = true;  // the page is the program's own interface
    std::string_view url;
};
using Admission = std::function<Status(std::string_view name, const CallOrigin&)>;

struct Paths {
    std::string data;        // the application data folder
    std::string local_data;  // the local data folder (on Linux the same folder)
    std::string resources;   // the resource folder
    std::string home;
    std::string temp;
};

struct AppInfo {
    std::string app_id;       // D-Bus name for the single instance
    std::string name;         // product name
    std::string version;
    std::string shell_version;
    std::string app_scheme;   // e.g. "zembrook-app"; the page's origin is <scheme>://localhost
};

struct MessageDialog {
    enum class Kind { info, warning, error };
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // in order; the answer is an index into it
    Kind kind = Kind::info;
    std::string parent_label;          // a window to stay above, or empty
};

struct FileDialog {
    enum class Mode { open, open_multiple, folder, save };
    Mode mode = Mode::open;
    std::string title;
    std::string default_path;
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;  // name, extensions
    std::string parent_label;
    std::string file_name;            // proposed name (save dialogs); empty for none
    bool may_create_folders = false;  // false leaves GTK's default
};

class Builder {
public:
    explicit Builder(AppInfo info);
    ~Builder();
    Builder(Builder&&) noexcept;

    Builder& paths(Paths paths);
    Builder& windows(std::vector<WindowOptions> windows);
    // A later launch's arguments and working folder reach the running one here.
    Builder& single_instance(std::function<void(App&, std::vector<std::string> args, std::string cwd)> callback);
    // Links of these schemes among the process's own arguments are its start links.
    Builder& deep_link_schemes(std::vector<std::string> schemes);
    Builder& scheme(std::string name, SchemeHandler handler);
    Builder& admission(Admission admit);
    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(std::function<Status(App&)> hook);
    Builder& on_page_load(std::function<void(App&, std::string_view label, PageLoad)> handler);
    // Where the web views keep their website data (local storage and caches).
    Builder& website_data(std::string data_folder, std::string cache_folder);
    // How an address or file is handed to the person's desktop (the
    // program's own child runner); open_externally fails without one.
    Builder& external_opener(std::function<Status(std::string_view target)> opener);
    // Told of every event a page emits to all windows ("plugin:event|emit"),
    // after the windows, so listeners outside the shell hear it too.
    Builder& page_events(std::function<void(std::string_view event, std::string_view payload_json)> observer);

    // Builds the application. Fails with the shell's description.
    Result<std::unique_ptr<App>> build(int argc, char** argv);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop on the calling (main) thread for the rest of the
    // process; when the application exits the process ends with its code.
    [[noreturn]] void run(std::function<void(App&, RunEvent&)> on_event);

    // Asks to exit (the run-event handler may prevent it).
    void exit(int code);
    // Exits without asking the handler.
    void exit_now(int code);
    // Ends the loop after an exit whose handler deferred it. From any thread.
    void end_run();

    // Work for the main thread, from any thread.
    void post_to_main(std::function<void()> work);
    bool on_main_thread() const;

    // Events to the pages that listen: payload is JSON text. From any thread.
    Status emit(std::string_view event, std::string payload_json);
    Status emit_to(std::string_view label, std::string_view event, std::string payload_json);

    // Windows by label.
    bool has_window(std::string_view label) const;
    std::vector<std::string> window_labels() const;
    Status create_window(const WindowOptions& options);
    Status set_title(std::string_view label, std::string_view title);
    Result<std::string> title(std::string_view label) const;
    Status minimize(std::string_view label);
    Status unminimize(std::string_view label);
    Status show(std::string_view label);
    Status hide(std::string_view label);
    Status focus(std::string_view label);
    Status close(std::string_view label);  // as if the user closed it (the handler may prevent it)
    Status set_always_on_top(std::string_view label, bool on);
    // Asks the X11 window manager to make the window the active one
    // (_NET_ACTIVE_WINDOW, as a pager would, so focus-stealing prevention
    // lets it through). Without X11 or a window manager that offers it, a
    // silent no-op.
    Status activate(std::string_view label);
    Result<bool> is_visible(std::string_view label) const;
    Result<bool> is_minimized(std::string_view label) const;
    Result<std::string> url(std::string_view label) const;
    Status navigate(std::string_view label, std::string_view url);
    Status eval(std::string_view label, std::string_view script);

    // Native dialogs. The blocking one runs a nested loop and returns the
    // index of the pressed button, or nothing when the dialog was closed.
    std::optional<std::size_t> message_dialog(const MessageDialog& dialog);
    void message_dialog_async(MessageDialog dialog, std::function<void(std::optional<std::size_t>)> answer);
    // The chosen local paths (none when cancelled); an entry that is no local
    // file fails the answer with "file_dialog_path_not_local:" and its address.
    void file_dialog(FileDialog dialog, std::function<void(Result<std::vector<std::string>>)> answer);

    // The clipboard. The text stays available after the program exits when a
    // clipboard manager runs.
    void set_clipboard_text(std::string_view text);
    void clipboard_text(std::function<void(std::optional<std::string>)> answer);

    // Opens an address or a file in the person's default program through
    // the builder's external opener: "open_externally_failed:" and its
    // reason when it cannot.
    Status open_externally(std::string_view url);

    const Paths& paths() const;
    const AppInfo& info() const;
    // Deep links the process was started with.
    const std::vector<std::string>& start_links() const;

    // Managed state: set once per type; try_state answers null until then.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(state_lock_);
        return managed_.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }
    template <class T>
    std::shared_ptr<T> try_state() const {
        std::lock_guard lock(state_lock_);
        auto it = managed_.find(std::type_index(typeid(T)));
        if (it == managed_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second);
    }

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    friend class Builder;
    explicit App(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    mutable std::mutex state_lock_;  // guards `managed_`
    std::map<std::type_index, std::any> managed_;
};

}  // namespace zembrook::shell
