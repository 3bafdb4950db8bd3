#include "lib/page_view.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "engine/text.hpp"
#include "protocols/res_scheme.hpp"

namespace zembrook::webview {
namespace {

thread_local bool t_gtk_started = false;

// The isolated world where the native message handler lives. Only the top
// frame's bridge script runs there, so no frame but the top one reaches it.
constexpr const char* kWorld = "zembrook-webview";
constexpr const char* kHandler = "ipc";

constexpr const char* kPageChannelScript = R"JS((() => {
  if (window.top !== window || window.ipc) return;
  const postMessage = (message) =>
    document.dispatchEvent(new CustomEvent("zembrook-webview-ipc", { detail: String(message) }));
  Object.defineProperty(window, "ipc", { value: Object.freeze({ postMessage }), writable: false, configurable: false });
})();)JS";

constexpr const char* kBridgeScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!handler || window.top !== window) return;
  document.addEventListener("zembrook-webview-ipc", (e) => {
    if (typeof e.detail === "string") handler.postMessage(e.detail);
  });
})();)JS";

// Catches the X errors of calls on a connection that is not GDK's (the
// engine's): Xlib's default handler would end the process.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        s_code = 0;
        previous_ = XSetErrorHandler(&XErrorTrap::on_error);
    }
    // The first error's code since the trap was set, 0 for none.
    int finish() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        previous_ = nullptr;
        return s_code;
    }
    ~XErrorTrap() {
        if (previous_) finish();
    }

private:
    static int on_error(Display*, XErrorEvent* event) {
        if (s_code == 0) s_code = event->error_code;
        return 0;
    }
    static inline int s_code = 0;
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

}  // namespace

Result<void> start_gtk() {
    if (t_gtk_started) return {};
    // The engine owns the process's locale; GTK must not change how it reads numbers.
    gtk_disable_setlocale();
    static char program[] = "zembrook_webview";
    char* args[] = {program, nullptr};
    char** argv = args;
    int argc = 1;
    if (!gtk_init_check(&argc, &argv)) return std::unexpected("Failed to initialize GTK");
    if (!g_main_context_acquire(g_main_context_default())) return std::unexpected("Failed to acquire default main context");
    t_gtk_started = true;
    return {};
}

bool gtk_started() { return t_gtk_started; }

void pump_gtk(std::int64_t budget_us) {
    if (!t_gtk_started) return;
    const std::int64_t deadline = g_get_monotonic_time() + budget_us;
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
        if (g_get_monotonic_time() >= deadline) break;
    }
}

struct PageView::Impl {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    unsigned long parent = 0;
    PageViewHandlers handlers;
    std::set<std::string> origins;  // origins the engine opened
    bool refusing = false;          // the main-frame load under way is being refused
    std::string refused_url;        // the last address refused
    bool devtools_open = false;
    int scale = 1;

    void allow(const std::string& url) {
        origins.insert(origin_of(url));
        refused_url.clear();
    }
    bool allowed(const char* uri) const { return uri && origins.contains(origin_of(uri)); }

    ~Impl() {
        if (content) {
            g_signal_handlers_disconnect_by_data(content, this);
            g_object_unref(content);
        }
        if (view) {
            g_signal_handlers_disconnect_by_data(view, this);
            g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(view), this);
        }
        if (window) gtk_widget_destroy(window);
    }
};

namespace {

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* impl = static_cast<PageView::Impl*>(data);
    // Messages count only while the page shows an origin the engine opened.
    if (!impl->allowed(webkit_web_view_get_uri(impl->view))) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    if (impl->handlers.message) impl->handlers.message(message);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* impl = static_cast<PageView::Impl*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    const std::string url = uri ? uri : "";
    if (event == WEBKIT_LOAD_STARTED) {
        if (impl->handlers.load) impl->handlers.load(true, url);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        if (impl->refusing) {
            impl->refusing = false;  // the end of a load that was refused
            return;
        }
        if (impl->handlers.load) impl->handlers.load(false, url);
    }
}

void refuse(PageView::Impl& impl, const char* uri) {
    impl.refusing = true;
    const std::string url = uri ? uri : "";
    if (url == impl.refused_url) return;  // the same load reported again as failed
    impl.refused_url = url;
    if (impl.handlers.navigation_refused) impl.handlers.navigation_refused(url);
}

// A page-started main-frame load towards an origin the engine never opened
// that failed before any answer: the current page stays, without an error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
    auto* impl = static_cast<PageView::Impl*>(data);
    if (impl->allowed(uri)) return FALSE;
    refuse(*impl, uri);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* impl = static_cast<PageView::Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The main frame shows only origins the engine opened; frames inside
        // the page may load what they like, they cannot post.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (impl->allowed(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        refuse(*impl, uri);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    webkit_policy_decision_ignore(decision);
    if (impl->handlers.navigation_refused) impl->handlers.navigation_refused(uri ? uri : "");
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* impl = static_cast<PageView::Impl*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (impl->handlers.navigation_refused) impl->handlers.navigation_refused(uri ? uri : "");
    return nullptr;
}

void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* impl = static_cast<PageView::Impl*>(data);
    if (impl->handlers.process_failed) impl->handlers.process_failed(static_cast<int>(reason));
}

gboolean on_inspector_front(WebKitWebInspector*, gpointer data) {
    static_cast<PageView::Impl*>(data)->devtools_open = true;
    return FALSE;
}

void on_inspector_closed(WebKitWebInspector*, gpointer data) { static_cast<PageView::Impl*>(data)->devtools_open = false; }

gboolean on_zoom_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(widget);
    const double level = webkit_web_view_get_zoom_level(view);
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add: webkit_web_view_set_zoom_level(view, level * 1.1); return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract: webkit_web_view_set_zoom_level(view, level / 1.1); return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0: webkit_web_view_set_zoom_level(view, 1.0); return TRUE;
        default: return FALSE;
    }
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// Steps the engine's window must pass before the view can live in it.
std::expected<void, BuildError> adopt_parent(const ParentWindow& parent) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return std::unexpected(BuildError{true, "the display is not an X11 display: not supported"});
    if (parent.window == 0 || parent.display == nullptr)
        return std::unexpected(BuildError{true, "the engine gave no X11 window or display handle"});
    auto* engine = static_cast<Display*>(parent.display);
    XErrorTrap trap(engine);
    XWindowAttributes attributes{};
    const Status read = XGetWindowAttributes(engine, parent.window, &attributes);
    if (read == 0 || trap.finish() != 0)
        return std::unexpected(BuildError{true, cat("could not read the engine window ", parent.window)});
    // The engine's connection stops hearing about the child windows the view
    // adds. Only its own selection is rewritten: copying every client's mask
    // would claim button presses another client holds, which X refuses.
    XErrorTrap change(engine);
    XSetWindowAttributes set{};
    set.event_mask = attributes.your_event_mask & ~(SubstructureNotifyMask | SubstructureRedirectMask);
    XChangeWindowAttributes(engine, parent.window, CWEventMask, &set);
    if (const int code = change.finish(); code != 0)
        return std::unexpected(BuildError{true, cat("X error ", code, " on the engine window ", parent.window)});
    return {};
}

}  // namespace

std::expected<std::shared_ptr<PageView>, BuildError> PageView::build(const PageViewSettings& settings,
                                                                     PageViewHandlers handlers, ParentWindow parent) {
    if (auto adopted = adopt_parent(parent); !adopted) return std::unexpected(adopted.error());
    auto impl = std::make_unique<Impl>();
    impl->handlers = std::move(handlers);
    impl->parent = parent.window;

    WebKitWebsiteDataManager* data = nullptr;
    if (settings.incognito) {
        data = webkit_website_data_manager_new_ephemeral();
    } else if (settings.data_folder) {
        const std::string cache = *settings.data_folder + "/cache";
        data = webkit_website_data_manager_new("base-data-directory", settings.data_folder->c_str(),
                                               "base-cache-directory", cache.c_str(), nullptr);
    }
    WebKitWebContext* context = data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
    if (data) g_object_unref(data);
    register_res_scheme(context);

    impl->content = webkit_user_content_manager_new();
    add_script(impl->content, kPageChannelScript, nullptr);
    add_script(impl->content, kBridgeScript, kWorld);
    for (const auto& script : settings.scripts) add_script(impl->content, script.c_str(), nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world(impl->content, kHandler, kWorld);
    g_signal_connect(impl->content, "script-message-received::ipc", G_CALLBACK(on_script_message), impl.get());

    WebKitSettings* options = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(options, settings.devtools);
    webkit_settings_set_javascript_can_access_clipboard(options, settings.clipboard);
    webkit_settings_set_media_playback_requires_user_gesture(options, !settings.autoplay);
    if (!settings.user_agent.empty()) webkit_settings_set_user_agent(options, settings.user_agent.c_str());

    impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              impl->content, "settings", options, nullptr));
    g_object_unref(options);
    g_object_unref(context);

    if (settings.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(impl->view, &clear);
    } else if (settings.background) {
        GdkRGBA colour{settings.background->r / 255.0, settings.background->g / 255.0, settings.background->b / 255.0,
                       settings.background->a / 255.0};
        webkit_web_view_set_background_color(impl->view, &colour);
    }
    g_signal_connect(impl->view, "load-changed", G_CALLBACK(on_load_changed), impl.get());
    g_signal_connect(impl->view, "load-failed", G_CALLBACK(on_load_failed), impl.get());
    g_signal_connect(impl->view, "decide-policy", G_CALLBACK(on_decide_policy), impl.get());
    g_signal_connect(impl->view, "create", G_CALLBACK(on_create), impl.get());
    g_signal_connect(impl->view, "web-process-terminated", G_CALLBACK(on_process_terminated), impl.get());
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(impl->view);
    g_signal_connect(inspector, "bring-to-front", G_CALLBACK(on_inspector_front), impl.get());
    g_signal_connect(inspector, "closed", G_CALLBACK(on_inspector_closed), impl.get());
    if (settings.zoom_hotkeys) g_signal_connect(impl->view, "key-press-event", G_CALLBACK(on_zoom_key), nullptr);

    // A borderless window the window manager never handles, moved under
    // the engine's window before it is first shown.
    impl->window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_decorated(GTK_WINDOW(impl->window), FALSE);
    gtk_window_set_accept_focus(GTK_WINDOW(impl->window), TRUE);
    if (settings.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(impl->window)))
            gtk_widget_set_visual(impl->window, visual);
        gtk_widget_set_app_paintable(impl->window, TRUE);
    }
    gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view));
    impl->scale = std::max(1, gtk_widget_get_scale_factor(impl->window));
    const int x = settings.bounds.x / impl->scale, y = settings.bounds.y / impl->scale;
    const int width = std::max(1, static_cast<int>(settings.bounds.width) / impl->scale);
    const int height = std::max(1, static_cast<int>(settings.bounds.height) / impl->scale);
    gtk_window_set_default_size(GTK_WINDOW(impl->window), width, height);
    gtk_window_move(GTK_WINDOW(impl->window), x, y);
    gtk_widget_realize(impl->window);

    GdkWindow* own = gtk_widget_get_window(impl->window);
    GdkDisplay* display = gdk_window_get_display(own);
    gdk_x11_display_error_trap_push(display);
    XReparentWindow(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(own), parent.window, x * impl->scale, y * impl->scale);
    if (const int code = gdk_x11_display_error_trap_pop(display); code != 0)
        return std::unexpected(BuildError{true, cat("X error ", code, " placing the view in window ", parent.window)});

    if (settings.use_url) {
        impl->allow(settings.url);
        WebKitURIRequest* request = webkit_uri_request_new(settings.url.c_str());
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
            for (const auto& [key, value] : settings.headers) soup_message_headers_append(headers, key.c_str(), value.c_str());
        webkit_web_view_load_request(impl->view, request);
        g_object_unref(request);
    } else {
        impl->allow("about:blank");
        webkit_web_view_load_html(impl->view, settings.html.c_str(), nullptr);
    }
    gtk_widget_show_all(impl->window);
    return std::shared_ptr<PageView>(new PageView(std::move(impl)));
}

PageView::PageView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PageView::~PageView() = default;

Result<void> PageView::set_bounds(Placement bounds) {
    if (!impl_->window) return std::unexpected("no window");
    const int s = impl_->scale;
    const int x = bounds.x / s, y = bounds.y / s;
    const int width = std::max(1, static_cast<int>(bounds.width) / s);
    const int height = std::max(1, static_cast<int>(bounds.height) / s);
    gtk_window_resize(GTK_WINDOW(impl_->window), width, height);
    gtk_window_move(GTK_WINDOW(impl_->window), x, y);
    // GTK applies a window's size in its next layout pass; the X window is
    // moved now so the view never trails the node by a frame.
    if (GdkWindow* own = gtk_widget_get_window(impl_->window)) gdk_window_move_resize(own, x, y, width, height);
    gdk_display_flush(gtk_widget_get_display(impl_->window));
    return {};
}

Result<void> PageView::set_visible(bool visible) {
    if (!impl_->window) return std::unexpected("no window");
    if (visible) gtk_widget_show(impl_->window);
    else gtk_widget_hide(impl_->window);
    // Sent now: a node out of the tree has no frame step to pump GTK.
    gdk_display_flush(gtk_widget_get_display(impl_->window));
    return {};
}

Result<void> PageView::focus() {
    GdkWindow* own = gtk_widget_get_window(impl_->window);
    if (!own || !gtk_widget_get_visible(impl_->window)) return std::unexpected("the view is not shown");
    GdkDisplay* display = gdk_window_get_display(own);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(own), RevertToParent, CurrentTime);
    if (const int code = gdk_x11_display_error_trap_pop(display); code != 0)
        return std::unexpected(cat("X error ", code, " giving the view the keyboard"));
    gtk_widget_grab_focus(GTK_WIDGET(impl_->view));
    return {};
}

Result<void> PageView::focus_parent() {
    if (!impl_->parent) return std::unexpected("no parent window");
    // The engine's window is foreign to GDK: its focus is set through GDK's
    // own connection, for the current time.
    GdkDisplay* display = gtk_widget_get_display(impl_->window);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), impl_->parent, RevertToParent, CurrentTime);
    XFlush(GDK_DISPLAY_XDISPLAY(display));
    if (const int code = gdk_x11_display_error_trap_pop(display); code != 0)
        return std::unexpected(cat("X error ", code, " giving the engine window the keyboard"));
    return {};
}

void PageView::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void PageView::reload() { webkit_web_view_reload(impl_->view); }

void PageView::load_url(const std::string& url) {
    impl_->allow(url);
    webkit_web_view_load_uri(impl_->view, url.c_str());
}

void PageView::load_html(const std::string& html) {
    impl_->allow("about:blank");
    webkit_web_view_load_html(impl_->view, html.c_str(), nullptr);
}

void PageView::clear_browsing_data() {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(impl_->view);
    webkit_website_data_manager_clear(data, static_cast<WebKitWebsiteDataTypes>(0x3FFF), 0, nullptr, nullptr, nullptr);
}

void PageView::open_devtools() {
    webkit_web_inspector_show(webkit_web_view_get_inspector(impl_->view));
    impl_->devtools_open = true;
}

void PageView::close_devtools() { webkit_web_inspector_close(webkit_web_view_get_inspector(impl_->view)); }
bool PageView::devtools_open() const { return impl_->devtools_open; }
void PageView::zoom(double factor) { webkit_web_view_set_zoom_level(impl_->view, factor); }
bool PageView::has_focus() const {
    return gtk_widget_has_focus(GTK_WIDGET(impl_->view)) && gtk_window_is_active(GTK_WINDOW(impl_->window));
}

unsigned long PageView::x_window() const {
    GdkWindow* own = impl_->window ? gtk_widget_get_window(impl_->window) : nullptr;
    return own ? GDK_WINDOW_XID(own) : 0;
}

}  // namespace zembrook::webview
