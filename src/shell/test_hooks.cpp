// Hooks that let the window tests answer dialogs and probe the page. They are
// compiled only into test builds (ZEMBROOK_TEST_HOOKS); release builds get
// the empty bodies at the end.
//
//   ZEMBROOK_TEST_DIALOG_LOG     a file; each message dialog appends one JSON line
//   ZEMBROOK_TEST_DIALOG_ANSWER  the label of the button to press once it shows
//   ZEMBROOK_TEST_PAGE_PROBE     a script run in the main page once it has loaded;
//                                its (awaited) JSON result goes to
//   ZEMBROOK_TEST_PROBE_OUT      a file; once the result is in it, the page gets
//                                the document event "zembrook-test-probe-written",
//                                so a probe can end the run only after that

#include "shell/shell_private.hpp"

#ifdef ZEMBROOK_TEST_HOOKS
#include <cstdlib>
#include <fstream>
#endif

namespace zembrook::shell {

#ifdef ZEMBROOK_TEST_HOOKS
namespace {

struct PendingAnswer {
    GtkWidget* dialog;
    gint response;
};

gboolean press_answer(gpointer data) {
    std::unique_ptr<PendingAnswer> answer(static_cast<PendingAnswer*>(data));
    gtk_dialog_response(GTK_DIALOG(answer->dialog), answer->response);
    g_object_unref(answer->dialog);
    return G_SOURCE_REMOVE;
}

}  // namespace

void test_hook_dialog_shown(GtkWidget* dialog, const MessageDialog& shown) {
    if (const char* log = std::getenv("ZEMBROOK_TEST_DIALOG_LOG")) {
        std::ofstream out(log, std::ios::app);
        codec::Json line;
        line["title"] = shown.title;
        line["message"] = shown.message;
        line["buttons"] = codec::Json::Array(shown.buttons.begin(), shown.buttons.end());
        out << line.dump() << "\n";
    }
    const char* answer = std::getenv("ZEMBROOK_TEST_DIALOG_ANSWER");
    if (answer == nullptr) return;
    gint response = GTK_RESPONSE_DELETE_EVENT;
    for (std::size_t i = 0; i < shown.buttons.size(); ++i)
        if (shown.buttons[i] == answer) response = static_cast<gint>(i);
    // Pressed once the dialog is on screen, as a person would.
    g_timeout_add(200, press_answer, new PendingAnswer{GTK_WIDGET(g_object_ref(dialog)), response});
}

namespace {

struct ProbeState {
    std::string out;
};

void on_probe_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ProbeState> state(static_cast<ProbeState*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    codec::Json outcome;
    if (value) {
        char* json = jsc_value_to_json(value, 0);
        auto parsed = codec::Json::parse(json ? json : "null");
        outcome["ok"] = true;
        outcome["value"] = parsed ? std::move(*parsed) : codec::Json();
        g_free(json);
        g_object_unref(value);
    } else {
        outcome["ok"] = false;
        outcome["error"] = error ? error->message : "unknown";
        if (error) g_error_free(error);
    }
    std::ofstream(state->out) << outcome.dump() << "\n";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(source),
                                        "document.dispatchEvent(new Event('zembrook-test-probe-written'));", -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void test_hook_page_finished(App::Impl&, Window& window) {
    const char* probe = std::getenv("ZEMBROOK_TEST_PAGE_PROBE");
    const char* out = std::getenv("ZEMBROOK_TEST_PROBE_OUT");
    static bool probed = false;  // once: a refused navigation also ends in "finished"
    if (probe == nullptr || out == nullptr || window.label != "main" || probed) return;
    probed = true;
    std::string body = std::string("return await (async () => { ") + probe + " })();";
    webkit_web_view_call_async_javascript_function(window.view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_probe_done, new ProbeState{out});
}

#else

void test_hook_dialog_shown(GtkWidget*, const MessageDialog&) {}
void test_hook_page_finished(App::Impl&, Window&) {}

#endif

}  // namespace zembrook::shell
