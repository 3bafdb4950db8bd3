// A small program on our window shell that the shell tests drive: it serves
// a page on the app scheme and a second origin, answers a few commands, and
// reports run events, page loads and second launches on standard output.
// The command "finished_loads" answers how many loads of the main window
// have finished, so a page can wait for the end of a refused navigation.
//
// Environment: ZEMBROOK_PROBE_DATA (website data folder), ZEMBROOK_PROBE_READY
// (a file written when the main page has loaded), ZEMBROOK_PROBE_PREVENT_CLOSE
// (hold back the first close of "main"), ZEMBROOK_PROBE_QUIT_ON_SECOND (exit
// after a second launch), ZEMBROOK_PROBE_WINDOW (JSON: "maximizable",
// "closable", "fullscreen", "maximized" of the main window),
// ZEMBROOK_PROBE_DRAG_FILE (show a second window, "Drag source", from which
// that file can be dragged), ZEMBROOK_PROBE_NOTES (a file to which the
// command "note" appends its `text` as a line), ZEMBROOK_PROBE_DEFER_EXIT (end
// the run from a thread after the exit, once the loop has answered it).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "base/named_thread.hpp"
#include "embedded/permissions.hpp"
#include "process/desktop_open.hpp"
#include "shell/shell.hpp"

using namespace zembrook;
using nlohmann::json;

namespace {

const char* kIndex = R"(<!doctype html><html><head><title>probe</title></head>
<body style="background:#2f63f5"><h1>probe</h1></body></html>)";

// A page of another origin that reports what it can reach.
const char* kOther = R"(<!doctype html><script>
const report = {
  ipc: typeof window.__ZEMBROOK_IPC__,
  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zembrookIpc),
};
try {
  parent.document.dispatchEvent(new CustomEvent("zembrook-ipc-call", { detail: '{"id":99,"cmd":"echo","args":{}}' }));
  report.parentDocument = "reached";
} catch (e) {
  report.parentDocument = "blocked";
}
parent.postMessage(JSON.stringify(report), "*");
</script>)";

void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

const char* env(const char* name) { return std::getenv(name); }

// A plain GTK window offering one file to drag, at the screen's top left.
void show_drag_source(const char* file) {
    static std::string uri;
    gchar* text = g_filename_to_uri(file, nullptr, nullptr);
    uri = text ? text : "";
    g_free(text);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    auto offer = +[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
        gchar* uris[] = {uri.data(), nullptr};
        gtk_selection_data_set_uris(data, uris);
    };
    g_signal_connect(box, "drag-data-get", G_CALLBACK(offer), nullptr);
    gtk_widget_show_all(window);
}

shell::WindowOptions main_window() {
    shell::WindowOptions options{.label = "main",
                                 .title = "Probe",
                                 .url = "zembrook-app://localhost/index.html",
                                 .width = 640,
                                 .height = 480,
                                 .min_size = std::pair{320, 240}};
    if (const char* text = env("ZEMBROOK_PROBE_WINDOW")) {
        json given = json::parse(text);
        options.maximizable = given.value("maximizable", options.maximizable);
        options.closable = given.value("closable", options.closable);
        options.fullscreen = given.value("fullscreen", options.fullscreen);
        options.maximized = given.value("maximized", options.maximized);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    static const embedded::GrantTable grants = embedded::build_grant_table(embedded::build_permission_catalogue());
    static bool close_held = false;
    static int finished_loads = 0;  // of "main"; read and written on the main thread only
    shell::Builder builder({"com.zembrook.ShellProbe", "Probe", "1.2.3", "0.1.0", "zembrook-app"});
    std::string data = env("ZEMBROOK_PROBE_DATA") ? env("ZEMBROOK_PROBE_DATA") : "";
    if (!data.empty()) builder.website_data(data + "/webview", data + "/cache");
    builder.paths({data, data, data, {}, {}})
        .windows({main_window()})
        .deep_link_schemes({"zembrook"})
        .scheme("zembrook-app",
                [](shell::SchemeRequest request, shell::SchemeReply reply) {
                    if (request.path == "/index.html" || request.path == "/") {
                        reply.respond({200, "text/html", {}, kIndex});
                    } else {
                        reply.respond({404, "text/plain", {}, "no such file: " + request.path});
                    }
                })
        .scheme("probe-other",
                [](shell::SchemeRequest, shell::SchemeReply reply) { reply.respond({200, "text/html", {}, kOther}); })
        .admission([](std::string_view name, const shell::CallOrigin& origin) {
            return embedded::admit_call(grants, name,
                                        {origin.window_label, origin.webview_label,
                                         origin.local ? embedded::PageOrigin::local : embedded::PageOrigin::remote,
                                         origin.url});
        })
        .single_instance([](shell::App& app, std::vector<std::string> args, std::string cwd) {
            json j{{"args", args}, {"cwd", cwd}};
            line("second_launch: " + j.dump());
            if (env("ZEMBROOK_PROBE_QUIT_ON_SECOND")) app.exit(0);
        })
        .setup([](shell::App& app) -> Status {
            line("setup: links=" + json(app.start_links()).dump());
            if (const char* file = env("ZEMBROOK_PROBE_DRAG_FILE")) show_drag_source(file);
            return {};
        })
        .on_page_load([](shell::App&, std::string_view label, shell::PageLoad load) {
            line("page_load: " + std::string(label) + (load == shell::PageLoad::started ? " started" : " finished"));
            if (load == shell::PageLoad::finished && label == "main") ++finished_loads;
            if (load == shell::PageLoad::finished && env("ZEMBROOK_PROBE_READY"))
                std::ofstream(env("ZEMBROOK_PROBE_READY")) << "ready\n";
        });
    // The program's own opener, as the application hands it over.
    builder.external_opener(open_with_desktop);
    shell::App* app_ptr = nullptr;
    builder.invoke_handler([&app_ptr](shell::InvokeCall call, shell::Reply reply) {
        shell::App& app = *app_ptr;
        json args = json::parse(call.args.dump());
        if (call.name == "echo") return reply.ok(json{{"args", args}, {"window", call.window_label}}.dump());
        if (call.name == "fail") return reply.fail("probe_failed: as asked");
        if (call.name == "drop") return;
        if (call.name == "note") {
            if (const char* file = env("ZEMBROOK_PROBE_NOTES"))
                std::ofstream(file, std::ios::app) << args.value("text", "") << "\n";
            return reply.ok("null");
        }
        if (call.name == "late") {
            auto thread = spawn_named_thread("probe-late", [reply = std::move(reply)]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                reply.ok("\"late\"");
            });
            if (!thread) std::fprintf(stderr, "probe_thread_failed:%s\n", thread.error().c_str());
            return;
        }
        if (call.name == "emit") {
            reply.ok("null");
            auto thread = spawn_named_thread("probe-emit", [&app, args] {
                (void)app.emit(args.at("event").get<std::string>(), args.at("payload").dump());  // never fails
            });
            if (!thread) std::fprintf(stderr, "probe_thread_failed:%s\n", thread.error().c_str());
            return;
        }
        if (call.name == "ask") {
            shell::MessageDialog dialog{"Probe question", "Pick one", {"First", "Second", "Third"},
                                        shell::MessageDialog::Kind::warning, "main"};
            if (args.value("blocking", false)) {
                auto answer = app.message_dialog(dialog);
                return reply.ok(answer ? json(*answer).dump() : "null");
            }
            auto shared = std::make_shared<shell::Reply>(std::move(reply));
            app.message_dialog_async(dialog, [shared](std::optional<std::size_t> answer) {
                shared->ok(answer ? json(*answer).dump() : "null");
            });
            return;
        }
        if (call.name == "finished_loads") return reply.ok(json(finished_loads).dump());
        if (call.name == "quit") {
            app.exit(args.value("code", 0));
            return reply.ok("null");
        }
        reply.fail("Command " + call.name + " not found");
    });
    auto app = builder.build(argc, argv);
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
        return 101;
    }
    app_ptr = app->get();
    (*app)->run([](shell::App& app, shell::RunEvent& event) {
        static const char* kNames[] = {"exit_requested", "exit", "close_requested", "destroyed", "focus_changed"};
        if (event.kind == shell::RunEventKind::focus_changed) return;
        std::string text = std::string("run_event: ") + kNames[static_cast<int>(event.kind)];
        if (!event.label.empty()) text += " " + event.label;
        if (event.exit_code) text += " code=" + std::to_string(*event.exit_code);
        if (event.kind == shell::RunEventKind::close_requested && env("ZEMBROOK_PROBE_PREVENT_CLOSE") && !close_held) {
            close_held = true;
            event.prevent();
            text += " prevented";
        }
        line(text);
        if (event.kind == shell::RunEventKind::exit && env("ZEMBROOK_PROBE_DEFER_EXIT")) {
            event.defer_exit();
            auto ender = spawn_named_thread("probe-exit", [&app] {
                app.post_to_main([&app] {
                    line("loop answered during the exit");
                    app.end_run();
                });
            });
            if (!ender) app.end_run();
        }
    });
}
