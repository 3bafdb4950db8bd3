// The command surface's per-call costs: finding a command by name (over all
// 511 names of the command table, registered or not), and a whole in-process
// call of a trivial synchronous command (decode, run, encode, answer).

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_families.hpp"
#include "codec/json.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/dispatcher.hpp"
#include "ipc/invoke.hpp"

namespace {

using namespace zembrook;
using namespace zembrook::ipc;

[[maybe_unused]] const bool kCommandsInstalled = install_command_table(app::command_families());

std::vector<std::string> table_names() {
    std::ifstream in(ZEMBROOK_COMMAND_TABLE);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find('\t')));
    return names;
}

void BM_LookupAllNames(benchmark::State& state) {
    const auto names = table_names();
    for (auto _ : state) {
        for (const auto& name : names) benchmark::DoNotOptimize(find_command(name));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_LookupAllNames);

class BenchApp final : public AppHandle {
public:
    AppState* managed_state() override { return nullptr; }
};

class BenchWebview final : public Webview {
public:
    explicit BenchWebview(AppHandle& app) : app_(app) {}
    std::string_view label() const override { return "main"; }
    AppHandle& app() override { return app_; }
    WebviewWindow* as_window() override { return nullptr; }

private:
    AppHandle& app_;
};

void BM_TrivialSyncCall(benchmark::State& state) {
    BenchApp app;
    auto webview = std::make_shared<BenchWebview>(app);
    const codec::Json payload = codec::Json::parse(R"({"on":true})").value();
    std::size_t answered = 0;
    for (auto _ : state) {
        CommandCall call;
        call.name = "note_after_play";
        call.payload = payload;
        call.webview = webview;
        call.resolver = [&answered](CommandAnswer a) { answered += a.json.size(); };
        benchmark::DoNotOptimize(handle_invoke(std::move(call)));
    }
    benchmark::DoNotOptimize(answered);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TrivialSyncCall);

}  // namespace

BENCHMARK_MAIN();
