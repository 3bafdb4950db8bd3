// The page's way in (IPC with reply), the program's way out (events), the
// custom schemes, and what keeps the main window on the program's own origin.
//
// The command surface is reachable only from the top frame of the app origin:
// the message handler lives in an isolated script world whose bridge script
// is injected into the top frame alone, so a frame of any other origin never
// sees it; and every message is checked again against the web view's address
// before it is answered.

#include <cstdio>

#include "shell/shell_private.hpp"

namespace zembrook::shell {
namespace {

constexpr const char* kIpcWorld = "zembrook-ipc";
constexpr const char* kIpcHandler = "zembrookIpc";

// The page's IPC object, in the page's own world.
constexpr const char* kPageScript = R"JS((() => {
  if (window.top !== window || window.__ZEMBROOK_IPC__) return;
  const pending = new Map();
  const handlers = new Map();
  let nextCall = 1;
  let nextHandler = 1;
  document.addEventListener("zembrook-ipc-reply", (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    const p = m && pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (m.ok) p.resolve(m.value); else p.reject(m.error);
  });
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      let text;
      try {
        text = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (err) {
        reject(String(err));
        return;
      }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("zembrook-ipc-call", { detail: text }));
    });
  }
  async function listen(event, handler) {
    const id = nextHandler++;
    handlers.set(id, { event, handler });
    try {
      await invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: id });
    } catch (err) {
      handlers.delete(id);
      throw err;
    }
    return () => {
      if (handlers.delete(id)) invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
    };
  }
  function emit(event, payload) {
    for (const [id, h] of handlers) {
      if (h.event !== event) continue;
      try { h.handler({ event, id, payload }); } catch (err) { setTimeout(() => { throw err; }); }
    }
  }
  Object.defineProperty(window, "__ZEMBROOK_IPC__", {
    value: Object.freeze({ invoke, listen, __emit: emit }),
    writable: false,
    configurable: false,
  });
})();)JS";

// The bridge to the native handler, in the isolated world of the top frame.
constexpr const char* kBridgeScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zembrookIpc;
  if (!handler || window.top !== window) return;
  const answer = (detail) => document.dispatchEvent(new CustomEvent("zembrook-ipc-reply", { detail }));
  document.addEventListener("zembrook-ipc-call", (e) => {
    const text = e.detail;
    if (typeof text !== "string") return;
    handler.postMessage(text).then(
      (reply) => answer(String(reply)),
      (err) => {
        let id = null;
        try { id = JSON.parse(text).id; } catch (_) {}
        answer(JSON.stringify({ id, ok: false, error: String((err && err.message) || err) }));
      });
  });
})();)JS";

std::string json_quote(std::string_view text) { return codec::Json(text).dump(); }

}  // namespace

// ---- replies -----------------------------------------------------------------

struct Reply::State {
    WebKitScriptMessageReply* reply = nullptr;  // owned reference
    JSCContext* context = nullptr;              // owned reference
    std::string id_json;
    std::atomic<bool> answered{false};

    ~State() {
        if (reply) webkit_script_message_reply_unref(reply);
        if (context) g_object_unref(context);
    }
};

namespace {

void send_reply(std::shared_ptr<Reply::State> state, std::string envelope) {
    invoke_on_main([state = std::move(state), envelope = std::move(envelope)] {
        JSCValue* value = jsc_value_new_string(state->context, envelope.c_str());
        webkit_script_message_reply_return_value(state->reply, value);
        g_object_unref(value);
    });
}

}  // namespace

Reply::Reply(std::shared_ptr<State> state) : state_(std::move(state)) {}
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&&) noexcept = default;
Reply::~Reply() {
    if (state_ && !state_->answered.exchange(true))
        send_reply(state_, R"({"id":)" + state_->id_json +
                               R"(,"ok":false,"error":"command_unanswered:the program dropped the call"})");
}

void Reply::ok(std::string json) {
    if (!state_ || state_->answered.exchange(true)) return;
    send_reply(state_, R"({"id":)" + state_->id_json + R"(,"ok":true,"value":)" + json + "}");
}

void Reply::fail(std::string text) {
    if (!state_ || state_->answered.exchange(true)) return;
    send_reply(state_, R"({"id":)" + state_->id_json + R"(,"ok":false,"error":)" + json_quote(text) + "}");
}

struct SchemeReply::State {
    WebKitURISchemeRequest* request = nullptr;  // owned reference
    std::string origin;                         // echoed in Access-Control-Allow-Origin
    std::atomic<bool> answered{false};
    ~State() {
        if (request) g_object_unref(request);
    }
};

namespace {

void finish_scheme(std::shared_ptr<SchemeReply::State> state, SchemeResponse response) {
    invoke_on_main([state = std::move(state), response = std::move(response)]() mutable {
        auto* bytes = new std::string(std::move(response.body));
        GBytes* data = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                  [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
        WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
        webkit_uri_scheme_response_set_status(r, static_cast<guint>(response.status), nullptr);
        if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(r, response.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (!response.content_type.empty())
            soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
        if (!state->origin.empty()) soup_message_headers_replace(headers, "Access-Control-Allow-Origin", state->origin.c_str());
        for (const auto& [name, value] : response.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(r, headers);
        webkit_uri_scheme_request_finish_with_response(state->request, r);
        g_object_unref(r);
        g_object_unref(stream);
        g_bytes_unref(data);
    });
}

}  // namespace

SchemeReply::SchemeReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
SchemeReply::SchemeReply(SchemeReply&&) noexcept = default;
SchemeReply& SchemeReply::operator=(SchemeReply&&) noexcept = default;
SchemeReply::~SchemeReply() {
    if (state_ && !state_->answered.exchange(true))
        finish_scheme(state_, {500, "text/plain", {}, "the program dropped the request"});
}
void SchemeReply::respond(SchemeResponse response) {
    if (!state_ || state_->answered.exchange(true)) return;
    finish_scheme(state_, std::move(response));
}

// ---- schemes ---------------------------------------------------------------------

namespace {

struct SchemeBinding {
    App::Impl* impl;
    SchemeHandler* handler;
};

std::string origin_of(std::string_view uri) {
    auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos) return {};
    auto path = uri.find('/', scheme_end + 3);
    return std::string(uri.substr(0, path));
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* binding = static_cast<SchemeBinding*>(data);
    SchemeRequest req;
    req.uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // WebKit hands the path decoded; the request algorithm wants the raw one.
    auto scheme_end = req.uri.find("://");
    auto path_start = scheme_end == std::string::npos ? std::string::npos : req.uri.find('/', scheme_end + 3);
    if (path_start != std::string::npos) {
        auto end = req.uri.find_first_of("?#", path_start);
        req.path = req.uri.substr(path_start, end == std::string::npos ? std::string::npos : end - path_start);
    } else {
        req.path = path ? path : "";
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    req.method = method ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            std::string key(name);
            for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
            req.headers[key] = value;
        }
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (view) {
        if (auto* window = binding->impl->find(view)) req.webview_label = window->label;
        if (const char* uri = webkit_web_view_get_uri(view)) req.page_origin = origin_of(uri);
    }
    auto state = std::make_shared<SchemeReply::State>();
    state->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    state->origin = req.page_origin.empty() ? origin_of(req.uri) : req.page_origin;
    (*binding->handler)(std::move(req), SchemeReply(std::move(state)));
}

}  // namespace

void install_web_context(App::Impl& impl) {
    auto& config = impl.config;
    WebKitWebsiteDataManager* data = nullptr;
    if (!config.website_data.empty()) {
        data = webkit_website_data_manager_new("base-data-directory", config.website_data.c_str(),
                                               "base-cache-directory", config.website_cache.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    impl.context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.context);
    for (auto& [name, handler] : config.schemes) {
        // The bindings live as long as the process.
        auto* binding = new SchemeBinding{&impl, &handler};
        webkit_web_context_register_uri_scheme(impl.context, name.c_str(), on_scheme_request, binding, nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
}

// ---- IPC in --------------------------------------------------------------------

namespace {

gboolean on_ipc_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply,
                        gpointer data) {
    auto* window = static_cast<Window*>(data);
    auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(window->window), "zembrook-app"));
    auto state = std::make_shared<Reply::State>();
    state->reply = webkit_script_message_reply_ref(message_reply);
    state->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    state->id_json = "null";
    Reply reply(state);
    if (!jsc_value_is_string(value)) {
        reply.fail("ipc_message_invalid:not a text");
        return TRUE;
    }
    // Read once, here: the arguments go on as the value tree this read built.
    char* text = jsc_value_to_string(value);
    auto parsed = codec::Json::parse(text);
    g_free(text);
    if (!parsed || !parsed->is_object()) {
        reply.fail("ipc_message_invalid:not a JSON object");
        return TRUE;
    }
    codec::Json::Object& message = *parsed->as_object();
    auto member = [&](std::string_view key) -> codec::Json* {
        auto it = message.find(key);
        return it == message.end() ? nullptr : &it->second;
    };
    if (const auto* id = member("id"); id && (id->is_u64() || id->kind() == codec::Json::Kind::signed_int))
        state->id_json = id->dump();
    const auto* cmd = member("cmd");
    if (!cmd || !cmd->as_string()) {
        reply.fail("ipc_message_invalid:no command name");
        return TRUE;
    }
    std::string name = *cmd->as_string();
    codec::Json* given = member("args");
    codec::Json args = !given || given->is_null() ? codec::Json(codec::Json::Object{}) : std::move(*given);

    const bool local = impl->shows_app_origin(window->view);
    const char* uri = webkit_web_view_get_uri(window->view);
    CallOrigin origin{window->label, window->label, local, uri ? uri : ""};
    // Nothing but the program's own interface reaches the command surface.
    if (!local) {
        reply.fail("Command " + name + " not allowed by ACL");
        return TRUE;
    }
    if (name.starts_with("plugin:")) {
        if (impl->config.admit) {
            auto admitted = impl->config.admit(name, origin);
            if (!admitted) {
                reply.fail(admitted.error());
                return TRUE;
            }
        }
        run_builtin_operation(*impl, *window, name, args, std::move(reply));
        return TRUE;
    }
    if (!impl->config.invoke) {
        reply.fail("Command " + name + " not found");
        return TRUE;
    }
    impl->config.invoke({std::move(name), std::move(args), window->label, window->label}, std::move(reply));
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(window->window), "zembrook-app"));
    if (event == WEBKIT_LOAD_STARTED) {
        window->listeners.clear();
        if (impl->config.page_load) impl->config.page_load(*impl->app, window->label, PageLoad::started);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        if (impl->config.page_load) impl->config.page_load(*impl->app, window->label, PageLoad::finished);
        test_hook_page_finished(*impl, *window);
    }
}

bool is_web_address(std::string_view uri) {
    return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:");
}

// A browser that cannot be started leaves the click without effect; the
// reason goes to stderr.
void open_in_browser(App& app, const char* uri) {
    if (auto opened = app.open_externally(uri); !opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
}

// A scheme the builder registered (the app's own, the footage scheme, ...).
bool is_registered_scheme(const App::Impl& impl, std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    auto scheme = uri.substr(0, colon);
    for (const auto& [name, handler] : impl.config.schemes)
        if (name == scheme) return true;
    return false;
}

// A main-frame load that failed (no network, a refused address) would show
// WebKit's error page in place of the interface until a restart: the page
// that was there stays instead.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    std::fprintf(stderr, "main_frame_load_failed:%s: %s\n", uri ? uri : "", error ? error->message : "");
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* window = static_cast<Window*>(data);
    auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(window->window), "zembrook-app"));
    std::string origin = impl->app_origin();
    auto ours = [&](std::string_view uri) {
        return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/' ||
                                           uri[origin.size()] == '?' || uri[origin.size()] == '#');
    };
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // New windows never open inside the program; web addresses go to the browser.
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && is_web_address(uri)) open_in_browser(*impl->app, uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        // What loads without a response (about:blank, about:srcdoc) or makes
        // its own document (data:, blob:, javascript:, file:) never replaces
        // the interface nor fills a frame. Web addresses and the program's
        // own schemes go on to the response check below, which keeps the
        // main window on the app origin.
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && (ours(uri) || is_web_address(uri) || is_registered_scheme(*impl, uri))) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
        if (uri == nullptr || ours(uri)) return FALSE;
        // The main window stays on the program's own origin: another page
        // opens in the person's browser instead.
        if (is_web_address(uri)) open_in_browser(*impl->app, uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void attach_ipc(App::Impl& impl, Window& window) {
    (void)impl;
    WebKitUserScript* page = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(window.content, page);
    webkit_user_script_unref(page);
    WebKitUserScript* bridge = webkit_user_script_new_for_world(
        kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kIpcWorld,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(window.content, bridge);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(window.content, kIpcHandler, kIpcWorld);
    g_signal_connect(window.content, "script-message-with-reply-received::zembrookIpc", G_CALLBACK(on_ipc_message),
                     &window);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(window.view, "load-failed", G_CALLBACK(on_load_failed), &window);
}

// ---- events out ------------------------------------------------------------------

void emit_in(Window& window, std::string_view event, const std::string& payload_json) {
    auto it = window.listeners.find(std::string(event));
    if (it == window.listeners.end() || it->second.empty()) return;
    std::string script = "window.__ZEMBROOK_IPC__ && window.__ZEMBROOK_IPC__.__emit(" + json_quote(event) + "," +
                         payload_json + ");";
    webkit_web_view_evaluate_javascript(window.view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace zembrook::shell
