#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/os_error.hpp"
#include "shell/shell_private.hpp"

namespace zembrook::shell {
namespace {

struct MainWork {
    std::function<void()> work;
};

gboolean run_main_work(gpointer data) {
    std::unique_ptr<MainWork> work(static_cast<MainWork*>(data));
    work->work();
    return G_SOURCE_REMOVE;
}

}  // namespace

void invoke_on_main(std::function<void()> work) {
    // g_main_context_invoke runs at once when already on the owning thread,
    // otherwise it queues the work for the default context.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_work, new MainWork{std::move(work)}, nullptr);
}

// ---- Builder ---------------------------------------------------------------

Builder::Builder(AppInfo info) : impl_(std::make_unique<Impl>()) { impl_->info = std::move(info); }
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::paths(Paths paths) {
    impl_->paths = std::move(paths);
    return *this;
}
Builder& Builder::windows(std::vector<WindowOptions> windows) {
    impl_->windows = std::move(windows);
    return *this;
}
Builder& Builder::single_instance(std::function<void(App&, std::vector<std::string>, std::string)> callback) {
    impl_->second_launch = std::move(callback);
    return *this;
}
Builder& Builder::deep_link_schemes(std::vector<std::string> schemes) {
    impl_->deep_link_schemes = std::move(schemes);
    return *this;
}
Builder& Builder::scheme(std::string name, SchemeHandler handler) {
    impl_->schemes.emplace_back(std::move(name), std::move(handler));
    return *this;
}
Builder& Builder::admission(Admission admit) {
    impl_->admit = std::move(admit);
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    impl_->invoke = std::move(handler);
    return *this;
}
Builder& Builder::setup(std::function<Status(App&)> hook) {
    impl_->setup = std::move(hook);
    return *this;
}
Builder& Builder::on_page_load(std::function<void(App&, std::string_view, PageLoad)> handler) {
    impl_->page_load = std::move(handler);
    return *this;
}
Builder& Builder::website_data(std::string data_folder, std::string cache_folder) {
    impl_->website_data = std::move(data_folder);
    impl_->website_cache = std::move(cache_folder);
    return *this;
}
Builder& Builder::external_opener(std::function<Status(std::string_view)> opener) {
    impl_->external_opener = std::move(opener);
    return *this;
}
Builder& Builder::page_events(std::function<void(std::string_view, std::string_view)> observer) {
    impl_->page_events = std::move(observer);
    return *this;
}

namespace {

int g_argc = 0;
char** g_argv = nullptr;

void on_startup(GApplication*, gpointer data);
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data);

}  // namespace

Result<std::unique_ptr<App>> Builder::build(int argc, char** argv) {
    if (!g_application_id_is_valid(impl_->info.app_id.c_str()))
        return fail("invalid application identifier " + impl_->info.app_id);
    if (impl_->info.app_scheme.empty()) return fail("no app scheme");
    auto app_impl = std::make_unique<App::Impl>();
    app_impl->config = std::move(*impl_);
    app_impl->main_thread = std::this_thread::get_id();
    auto& paths = app_impl->config.paths;
    if (paths.home.empty()) paths.home = g_get_home_dir();
    if (paths.temp.empty()) paths.temp = g_get_tmp_dir();
    if (paths.local_data.empty()) paths.local_data = paths.data;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        for (const auto& scheme : app_impl->config.deep_link_schemes)
            if (arg.starts_with(scheme + ":")) app_impl->start_links.emplace_back(arg);
    }
    g_argc = argc;
    g_argv = argv;
    // Uniqueness on the session bus: a later launch hands its command line to
    // the running instance and ends with the status that instance gives it.
    app_impl->gtk = gtk_application_new(app_impl->config.info.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    if (app_impl->gtk == nullptr) return fail("the GTK application could not be created");
    std::unique_ptr<App> app(new App(std::move(app_impl)));
    app->impl_->app = app.get();
    g_signal_connect(app->impl_->gtk, "startup", G_CALLBACK(on_startup), app->impl_.get());
    g_signal_connect(app->impl_->gtk, "command-line", G_CALLBACK(on_command_line), app->impl_.get());
    return app;
}

// ---- App -------------------------------------------------------------------

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::~App() = default;

Window* App::Impl::find(std::string_view label) const {
    for (const auto& w : windows)
        if (w->label == label) return w.get();
    return nullptr;
}

Window* App::Impl::find(WebKitWebView* view) const {
    for (const auto& w : windows)
        if (w->view == view) return w.get();
    return nullptr;
}

std::string App::Impl::app_origin() const { return config.info.app_scheme + "://localhost"; }

bool App::Impl::shows_app_origin(WebKitWebView* view) const {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr) return false;
    std::string_view u(uri);
    std::string origin = app_origin();
    return u.starts_with(origin) && (u.size() == origin.size() || u[origin.size()] == '/');
}

void App::Impl::fire(RunEvent& event) {
    if (on_event) on_event(*app, event);
}

void App::Impl::request_exit(std::optional<int> code) {
    if (exiting) return;
    RunEvent event{RunEventKind::exit_requested, {}, code};
    fire(event);
    if (event.prevented()) return;
    finish_exit(code.value_or(0));
}

void App::Impl::finish_exit(int code) {
    if (exiting) return;
    exiting = true;
    exit_code = code;
    test_hook_exit_begun();
    RunEvent event{RunEventKind::exit};
    fire(event);
    if (event.exit_deferred()) return;
    g_application_quit(G_APPLICATION(gtk));
}

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(window->window), "zembrook-app"));
    RunEvent event{RunEventKind::close_requested, window->label};
    impl->fire(event);
    return event.prevented() ? TRUE : FALSE;
}

void on_destroy(GtkWidget* widget, gpointer data) {
    auto* impl = static_cast<App::Impl*>(data);
    std::string label;
    for (auto it = impl->windows.begin(); it != impl->windows.end(); ++it) {
        if ((*it)->window == widget) {
            label = (*it)->label;
            // The view goes with its window: no handler may see the freed record.
            g_signal_handlers_disconnect_by_data((*it)->view, it->get());
            g_signal_handlers_disconnect_by_data((*it)->content, it->get());
            detach_drag_events(**it);
            impl->windows.erase(it);
            break;
        }
    }
    if (impl->exiting) return;
    RunEvent event{RunEventKind::destroyed, label};
    impl->fire(event);
    if (impl->windows.empty()) impl->request_exit(std::nullopt);
}

void on_active_changed(GObject* object, GParamSpec*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    auto* impl = static_cast<App::Impl*>(g_object_get_data(object, "zembrook-app"));
    if (impl->exiting) return;
    RunEvent event{RunEventKind::focus_changed, window->label};
    event.focused = gtk_window_is_active(GTK_WINDOW(object));
    impl->fire(event);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

void free_pixels(guchar*, gpointer) {}

// GTK sets the window's functions hint itself when it is realized (leaving
// out close for a window that is not deletable); this runs after it and
// leaves out maximize as well.
void on_realize_without_maximize(GtkWidget* widget, gpointer) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return;
    // With GDK_FUNC_ALL set, the other bits name what is taken away.
    int functions = GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE;
    if (!gtk_window_get_deletable(GTK_WINDOW(widget))) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

// A polite request to end (the session logs out, the system shuts down,
// Ctrl+C in a terminal) is an exit request like any other, so the exit
// sequence runs and the session is recorded as ended properly.
gboolean on_end_signal(gpointer data) {
    static_cast<App::Impl*>(data)->request_exit(std::nullopt);
    return G_SOURCE_CONTINUE;
}

void on_startup(GApplication*, gpointer data) {
    auto* impl = static_cast<App::Impl*>(data);
    impl->started = true;
    // The application lives until it is told to exit, not until its last
    // window goes: the run-event handler decides that.
    g_application_hold(G_APPLICATION(impl->gtk));
    g_unix_signal_add(SIGTERM, on_end_signal, impl);
    g_unix_signal_add(SIGINT, on_end_signal, impl);
    install_web_context(*impl);
    // Windows first: their web processes start while setup runs.
    for (const auto& options : impl->config.windows) {
        auto status = impl->add_window(options);
        if (!status) {
            std::fprintf(stderr, "error while creating the window %s: %s\n", options.label.c_str(),
                         status.error().c_str());
            std::fflush(nullptr);
            _exit(101);
        }
    }
    if (impl->config.setup) {
        auto status = impl->config.setup(*impl->app);
        if (!status) {
            std::fprintf(stderr, "error while running the setup hook: %s\n", status.error().c_str());
            std::fflush(nullptr);
            _exit(1);
        }
    }
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* impl = static_cast<App::Impl*>(data);
    if (!g_application_command_line_get_is_remote(command_line)) return 0;
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    if (impl->config.second_launch) impl->config.second_launch(*impl->app, std::move(args), cwd ? cwd : "");
    return 0;
}

}  // namespace

Status App::Impl::add_window(const WindowOptions& options) {
    if (find(options.label)) return fail("a window labelled " + options.label + " exists already");
    auto window = std::make_unique<Window>();
    window->label = options.label;
    GtkWidget* widget = gtk_application_window_new(gtk);
    window->window = widget;
    g_object_set_data(G_OBJECT(widget), "zembrook-app", this);
    gtk_window_set_title(GTK_WINDOW(widget), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(widget), options.width, options.height);
    if (options.min_size || options.max_size) {
        GdkGeometry hints{};
        int mask = 0;
        if (options.min_size) {
            hints.min_width = options.min_size->first;
            hints.min_height = options.min_size->second;
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (options.max_size) {
            hints.max_width = options.max_size->first;
            hints.max_height = options.max_size->second;
            mask |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &hints, static_cast<GdkWindowHints>(mask));
    }
    if (options.center) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(widget), options.resizable);
    gtk_window_set_decorated(GTK_WINDOW(widget), options.decorations);
    gtk_window_set_deletable(GTK_WINDOW(widget), options.closable);
    window->maximizable = options.maximizable;
    if (!options.maximizable) g_signal_connect_after(widget, "realize", G_CALLBACK(on_realize_without_maximize), nullptr);
    if (options.fullscreen) gtk_window_fullscreen(GTK_WINDOW(widget));
    else if (options.maximized) gtk_window_maximize(GTK_WINDOW(widget));
    gtk_window_set_keep_above(GTK_WINDOW(widget), options.always_on_top);
    gtk_window_set_accept_focus(GTK_WINDOW(widget), options.focus);
    if (options.icon_side > 0 &&
        options.icon_rgba.size() == static_cast<std::size_t>(options.icon_side) * options.icon_side * 4) {
        // The pixels live in read-only data for the whole process: no copy.
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(options.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                   options.icon_side, options.icon_side, options.icon_side * 4,
                                                   free_pixels, nullptr);
        gtk_window_set_icon(GTK_WINDOW(widget), icon);
        g_object_unref(icon);
    }

    window->content = webkit_user_content_manager_new();
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                "user-content-manager", window->content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window->view));

    Window* raw = window.get();
    windows.push_back(std::move(window));
    attach_ipc(*this, *raw);
    if (options.drag_drop) attach_drag_events(*raw);
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active_changed), raw);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), raw);
    test_hook_window_added(*raw);
    webkit_web_view_load_uri(raw->view, options.url.c_str());
    gtk_widget_show(GTK_WIDGET(raw->view));
    if (options.visible) {
        if (options.focus) gtk_window_present(GTK_WINDOW(widget));
        else gtk_widget_show(widget);
    }
    return {};
}

void App::run(std::function<void(App&, RunEvent&)> on_event) {
    impl_->on_event = std::move(on_event);
    int status = g_application_run(G_APPLICATION(impl_->gtk), g_argc, g_argv);
    test_hook_run_ended();
    if (impl_->started) status = impl_->exit_code;
    // The process ends here without tearing down GTK and WebKit in static
    // destructors: their state is the process's, and the exit sequence has run.
    std::fflush(nullptr);
    _exit(status);
}

void App::exit(int code) {
    post_to_main([this, code] { impl_->request_exit(code); });
}

void App::exit_now(int code) {
    post_to_main([this, code] { impl_->finish_exit(code); });
}

void App::end_run() {
    post_to_main([this] { g_application_quit(G_APPLICATION(impl_->gtk)); });
}

void App::post_to_main(std::function<void()> work) { invoke_on_main(std::move(work)); }

bool App::on_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

bool App::has_window(std::string_view label) const { return impl_->find(label) != nullptr; }

std::vector<std::string> App::window_labels() const {
    std::vector<std::string> out;
    for (const auto& w : impl_->windows) out.push_back(w->label);
    return out;
}

Status App::create_window(const WindowOptions& options) { return impl_->add_window(options); }

namespace {

Result<Window*> window_of(const App::Impl& impl, std::string_view label) {
    auto* w = impl.find(label);
    if (!w) return fail("window_not_found:" + std::string(label));
    return w;
}

}  // namespace

Status App::set_title(std::string_view label, std::string_view title) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_window_set_title(GTK_WINDOW(w->window), std::string(title).c_str());
    return {};
}
Result<std::string> App::title(std::string_view label) const {
    auto* w = TRY(window_of(*impl_, label));
    const char* t = gtk_window_get_title(GTK_WINDOW(w->window));
    return std::string(t ? t : "");
}
Status App::minimize(std::string_view label) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_window_iconify(GTK_WINDOW(w->window));
    return {};
}
Status App::unminimize(std::string_view label) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_window_deiconify(GTK_WINDOW(w->window));
    return {};
}
Status App::show(std::string_view label) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_widget_show(w->window);
    return {};
}
Status App::hide(std::string_view label) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_widget_hide(w->window);
    return {};
}
Status App::focus(std::string_view label) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_window_present(GTK_WINDOW(w->window));
    return {};
}
Status App::close(std::string_view label) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_window_close(GTK_WINDOW(w->window));
    return {};
}
Status App::set_always_on_top(std::string_view label, bool on) {
    auto* w = TRY(window_of(*impl_, label));
    gtk_window_set_keep_above(GTK_WINDOW(w->window), on);
    return {};
}
Status App::activate(std::string_view label) {
    auto* w = TRY(window_of(*impl_, label));
    request_active_window(w->window);
    return {};
}
Result<bool> App::is_visible(std::string_view label) const {
    auto* w = TRY(window_of(*impl_, label));
    return static_cast<bool>(gtk_widget_get_visible(w->window));
}
Result<bool> App::is_minimized(std::string_view label) const {
    auto* w = TRY(window_of(*impl_, label));
    return w->minimized;
}
Result<std::string> App::url(std::string_view label) const {
    auto* w = TRY(window_of(*impl_, label));
    const char* uri = webkit_web_view_get_uri(w->view);
    return std::string(uri ? uri : "");
}
Status App::navigate(std::string_view label, std::string_view url) {
    auto* w = TRY(window_of(*impl_, label));
    webkit_web_view_load_uri(w->view, std::string(url).c_str());
    return {};
}
Status App::eval(std::string_view label, std::string_view script) {
    auto* w = TRY(window_of(*impl_, label));
    webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

Status App::emit(std::string_view event, std::string payload_json) {
    auto work = [this, event = std::string(event), payload = std::move(payload_json)] {
        for (const auto& w : impl_->windows) emit_in(*w, event, payload);
    };
    if (on_main_thread()) work();
    else post_to_main(std::move(work));
    return {};
}

Status App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
    auto work = [this, label = std::string(label), event = std::string(event), payload = std::move(payload_json)] {
        if (auto* w = impl_->find(label)) emit_in(*w, event, payload);
    };
    if (on_main_thread()) {
        if (!impl_->find(label)) return fail("window_not_found:" + std::string(label));
        work();
    } else {
        post_to_main(std::move(work));
    }
    return {};
}

const Paths& App::paths() const { return impl_->config.paths; }
const AppInfo& App::info() const { return impl_->config.info; }
const std::vector<std::string>& App::start_links() const { return impl_->start_links; }

}  // namespace zembrook::shell
