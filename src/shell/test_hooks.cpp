// Hooks that let the window tests answer dialogs and probe the page. They are
// compiled only into test builds (ZEMBROOK_TEST_HOOKS); release builds get
// the empty bodies at the end.
//
//   ZEMBROOK_TEST_DIALOG_LOG     a file; each message dialog appends one JSON line
//   ZEMBROOK_TEST_DIALOG_ANSWER  the label of the button to press once it shows
//   ZEMBROOK_TEST_FILE_DIALOG_LOG     a file; each file dialog appends one JSON line
//                                     (its mode, title, filters, file name, flags)
//   ZEMBROOK_TEST_FILE_DIALOG_ANSWER  the paths to choose, one a line (empty:
//                                     cancel); the dialog is then answered
//                                     from the main loop without showing
//   ZEMBROOK_TEST_PAGE_PROBE     a script run in the main page once it has loaded;
//                                its (awaited) JSON result goes to
//   ZEMBROOK_TEST_PROBE_OUT      a file; once the result is in it, the page gets
//                                the document event "zembrook-test-probe-written",
//                                so a probe can end the run only after that
//   ZEMBROOK_TEST_LOOP_GAPS      a file; from the main window's first showing
//                                until the run ends a 10 ms tick on the main
//                                loop measures the largest gap between ticks,
//                                before and after the exit began, written there
//                                as JSON when the run ends

#include "shell/shell_private.hpp"

#ifdef ZEMBROOK_TEST_HOOKS
#include <algorithm>
#include <chrono>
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

struct FileAnswer {
    std::function<void(Result<std::vector<std::string>>)> answer;
    std::vector<std::string> paths;
};

gboolean give_file_answer(gpointer data) {
    std::unique_ptr<FileAnswer> pending(static_cast<FileAnswer*>(data));
    pending->answer(std::move(pending->paths));
    return G_SOURCE_REMOVE;
}

const char* mode_word(FileDialog::Mode mode) {
    switch (mode) {
        case FileDialog::Mode::open: return "open";
        case FileDialog::Mode::open_multiple: return "open_multiple";
        case FileDialog::Mode::folder: return "folder";
        case FileDialog::Mode::save: return "save";
    }
    return "open";
}

}  // namespace

bool test_hook_file_dialog(const FileDialog& shown, std::function<void(Result<std::vector<std::string>>)>& answer) {
    if (const char* log = std::getenv("ZEMBROOK_TEST_FILE_DIALOG_LOG")) {
        codec::Json line;
        line["mode"] = mode_word(shown.mode);
        line["title"] = shown.title;
        line["defaultPath"] = shown.default_path;
        line["fileName"] = shown.file_name;
        line["mayCreateFolders"] = shown.may_create_folders;
        codec::Json::Array filters;
        for (const auto& [name, extensions] : shown.filters) {
            codec::Json filter;
            filter["name"] = name;
            filter["extensions"] = codec::Json::Array(extensions.begin(), extensions.end());
            filters.push_back(std::move(filter));
        }
        line["filters"] = std::move(filters);
        std::ofstream(log, std::ios::app) << line.dump() << "\n";
    }
    const char* chosen = std::getenv("ZEMBROOK_TEST_FILE_DIALOG_ANSWER");
    if (chosen == nullptr) return false;
    auto* pending = new FileAnswer{std::move(answer), {}};
    std::string_view rest(chosen);
    while (!rest.empty()) {
        auto end = rest.find('\n');
        if (end == std::string_view::npos) end = rest.size();
        if (end > 0) pending->paths.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(rest.size(), end + 1));
    }
    g_idle_add(give_file_answer, pending);
    return true;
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

namespace {

using Clock = std::chrono::steady_clock;

// Touched on the main thread only.
struct LoopGaps {
    std::string out;
    bool ticking = false;
    bool exiting = false;
    Clock::time_point last;
    Clock::duration before_exit{}, during_exit{};
    std::uint64_t ticks = 0, exit_ticks = 0;

    // The gap that ends now counts for the part of the run it ends in.
    void note() {
        auto now = Clock::now();
        auto gap = now - last;
        last = now;
        auto& largest = exiting ? during_exit : before_exit;
        largest = std::max(largest, gap);
    }
};

LoopGaps& loop_gaps() {
    static LoopGaps gaps;
    return gaps;
}

gboolean on_loop_tick(gpointer) {
    auto& gaps = loop_gaps();
    gaps.note();
    ++(gaps.exiting ? gaps.exit_ticks : gaps.ticks);
    return G_SOURCE_CONTINUE;
}

gboolean on_main_window_shown(GtkWidget*, GdkEvent*, gpointer) {
    auto& gaps = loop_gaps();
    if (gaps.ticking) return FALSE;
    gaps.ticking = true;
    gaps.last = Clock::now();
    g_timeout_add(10, on_loop_tick, nullptr);
    return FALSE;
}

std::int64_t whole_ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

}  // namespace

void test_hook_window_added(Window& window) {
    const char* out = std::getenv("ZEMBROOK_TEST_LOOP_GAPS");
    if (out == nullptr || window.label != "main") return;
    loop_gaps().out = out;
    g_signal_connect(window.window, "map-event", G_CALLBACK(on_main_window_shown), nullptr);
}

void test_hook_exit_begun() {
    auto& gaps = loop_gaps();
    if (!gaps.ticking) return;
    gaps.note();
    gaps.exiting = true;
}

void test_hook_run_ended() {
    auto& gaps = loop_gaps();
    if (gaps.out.empty()) return;
    if (gaps.ticking) gaps.note();
    codec::Json record;
    record["shown"] = gaps.ticking;
    record["exitBegun"] = gaps.exiting;
    record["largestGapBeforeExitMs"] = whole_ms(gaps.before_exit);
    record["largestGapDuringExitMs"] = whole_ms(gaps.during_exit);
    record["ticksBeforeExit"] = gaps.ticks;
    record["ticksDuringExit"] = gaps.exit_ticks;
    std::ofstream(gaps.out) << record.dump() << "\n";
}

#else

void test_hook_dialog_shown(GtkWidget*, const MessageDialog&) {}
bool test_hook_file_dialog(const FileDialog&, std::function<void(Result<std::vector<std::string>>)>&) { return false; }
void test_hook_page_finished(App::Impl&, Window&) {}
void test_hook_window_added(Window&) {}
void test_hook_exit_begun() {}
void test_hook_run_ended() {}

#endif

}  // namespace zembrook::shell
