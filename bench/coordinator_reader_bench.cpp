// One turn's response of 10,000 lines (deltas, tool steps with 8 KiB of
// output, stalls, and a 1 MiB result) through the response reader, beside
// nlohmann's parse of the same lines in the same run. The reader reads every
// line twice (the probe, then the kind's strict record) and writes the result
// back; it should stay within 2.5 times nlohmann's time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "director/protocol/response_reader.hpp"

namespace {

using namespace zembrook::director;

std::string header(std::string_view kind, std::size_t seq) {
    return R"({"v":1,"t":")" + std::string(kind) + R"(","chatId":"chat-1","operationId":"op-1","seq":)" +
           std::to_string(seq);
}

const std::vector<std::string>& lines() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        const std::string output(8192, 'o');
        constexpr std::size_t kLines = 10000;
        for (std::size_t seq = 1; seq < kLines; ++seq) {
            switch (seq % 3) {
                case 0: out.push_back(header("delta", seq) + R"(,"text":"A piece of the reply \u00e9 with \"quotes\".","m":0})"); break;
                case 1:
                    out.push_back(header("tool", seq) + R"(,"callId":"call-)" + std::to_string(seq) +
                                  R"(","tool":"run_command","status":"done","exitCode":0,"output":")" + output + "\"}");
                    break;
                default:
                    out.push_back(header("stall", seq) +
                                  R"(,"afterMs":30000,"silence":{"silentForMs":30000,"lastItemTool":"shell/run.sh","notificationCount":12}})");
                    break;
            }
        }
        std::string result = header("result", kLines) + R"(,"result":{"ok":true,"threadId":"thread-1","assistantText":")";
        const std::string tail = R"(","processProof":{"reapedPids":[1,2],"ownedPids":[]}}})";
        result.append(kCoordinatorLineLimit - result.size() - tail.size(), 'r');
        out.push_back(result + tail);
        return out;
    }();
    return all;
}

std::int64_t total_bytes() {
    std::int64_t n = 0;
    for (const auto& line : lines()) n += static_cast<std::int64_t>(line.size());
    return n;
}

void BM_ResponseReader(benchmark::State& state) {
    const auto& all = lines();
    for (auto _ : state) {
        auto reader = create_coordinator_response_reader("chat-1", "op-1");
        for (const auto& line : all) {
            auto event = read_coordinator_line(reader, {CoordinatorLine::Kind::complete, line});
            benchmark::DoNotOptimize(event);
        }
        auto result = finish_coordinator_response(std::move(reader));
        if (!result) state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * total_bytes());
}
BENCHMARK(BM_ResponseReader)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseLines(benchmark::State& state) {
    const auto& all = lines();
    for (auto _ : state) {
        for (const auto& line : all) {
            auto value = nlohmann::json::parse(line);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(state.iterations() * total_bytes());
}
BENCHMARK(BM_NlohmannParseLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
