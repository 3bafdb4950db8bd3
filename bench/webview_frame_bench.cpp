// The frame step of a shown, idle WebView node (the staged extension in our
// stand-in engine host) beside a bare GTK pump of a plain WebKitGTK view in
// the same process, the same GTK and the same run. The target: the node's
// step costs at most 1.5 times the bare pump. Needs an X display:
//   tests/support/with-display build/release/bench/webview_frame_bench

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

using zembrook::gdhost::Host;
using zembrook::gdhost::Object;
using zembrook::gdhost::Value;

constexpr const char* kPage = "<html><body style='margin:0;background:#336'>idle</body></html>";

struct Setup {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zembrook-webview-frame-bench";
    std::unique_ptr<Host> host;
    Object* node = nullptr;
    zembrook::webview::gdx::VirtualCallFn process = nullptr;
    GtkWidget* bare_window = nullptr;
    bool (*counts)(std::uint64_t, std::uint64_t*, std::uint64_t*) = nullptr;

    static Setup& get() {
        static Setup setup;
        return setup;
    }

    bool wait(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            host->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    Setup() {
        std::filesystem::create_directories(folder / "res");
        std::filesystem::create_directories(folder / "user");
        host = std::make_unique<Host>(zembrook::gdhost::HostOptions{.res_folder = folder / "res", .user_folder = folder / "user"});
        const std::filesystem::path description = std::filesystem::path(ZEMBROOK_STAGE_RESOURCES) /
                                                  "editor-host/addons/zembrook_editor/zembrook_webview.gdextension";
        auto loaded = host->load(description);
        if (!loaded || !*loaded) {
            std::fprintf(stderr, "could not load %s\n", description.c_str());
            std::exit(1);
        }
        host->initialize();
        counts = reinterpret_cast<decltype(counts)>(dlsym(host->library(), "zembrook_webview_test_counts"));
        node = host->instantiate("WebView");
        node->x = 20;
        node->y = 20;
        node->width = 400;
        node->height = 300;
        host->call(node, "set_html", {Value::string(kPage)});
        host->add_child(host->root(), node);
        if (!wait([&] { return !host->emitted.empty() && host->emitted.back().signal == "page_load_finished"; })) {
            std::fprintf(stderr, "the page did not load\n");
            std::exit(1);
        }
        process = host->lookup_virtual(*host->find_class("WebView"), "_process", 373806689u);

        // The bare view, on the GTK the extension started.
        bare_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* view = webkit_web_view_new();
        gtk_container_add(GTK_CONTAINER(bare_window), view);
        gtk_window_set_default_size(GTK_WINDOW(bare_window), 400, 300);
        bool loaded_bare = false;
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                             if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                         }),
                         &loaded_bare);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
        gtk_widget_show_all(bare_window);
        wait([&] { return loaded_bare; });
        // Let both settle before measuring.
        for (int i = 0; i < 200; ++i) host->frame();
    }
};

void bare_pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void BM_NodeFrameStep(benchmark::State& state) {
    Setup& s = Setup::get();
    double delta = 1.0 / 60.0;
    const void* args[] = {&delta};
    std::uint64_t bounds = 0, visible = 0, bounds_after = 0, visible_after = 0;
    if (s.counts) s.counts(s.node->id, &bounds, &visible);
    for (auto _ : state) s.process(s.node->instance, args, nullptr);
    if (s.counts) {
        s.counts(s.node->id, &bounds_after, &visible_after);
        state.counters["view_calls"] = static_cast<double>(bounds_after - bounds + visible_after - visible);
    }
}

void BM_BareGtkPump(benchmark::State& state) {
    Setup::get();
    for (auto _ : state) bare_pump();
}

BENCHMARK(BM_BareGtkPump);
BENCHMARK(BM_NodeFrameStep);

// Prints the ratio of the node's step to the bare pump after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (times_.contains("BM_NodeFrameStep") && times_.contains("BM_BareGtkPump") && times_["BM_BareGtkPump"] > 0)
            std::printf("node frame step / bare pump: %.2f (target at most 1.50)\n",
                        times_["BM_NodeFrameStep"] / times_["BM_BareGtkPump"]);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
