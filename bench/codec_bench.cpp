// The strict record reader on a record of about 1 MiB, beside nlohmann's own
// parse of the same text in the same run (the reader should stay within 1.5
// times nlohmann's time), and our value-tree parse for reference. The same
// for the largest stored records: the local models' download queue of 1,000
// downloads (read and written indented, beside nlohmann's parse and
// indented dump of the same text) and the two built-in template locks.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "engines/export_template_fetch_lock.hpp"
#include "engines/official_templates_lock.hpp"
#include "local_models/download_records.hpp"

namespace {

using namespace zembrook::codec;

struct Entry {
    std::string id;
    std::string title;
    std::uint64_t size = 0;
    double score = 0;
    bool enabled = false;
    std::vector<std::string> tags;
    std::optional<std::string> note;
};
ZEMBROOK_STRICT_RECORD(Entry,
    required<&R::id>("id"),
    required<&R::title>("title"),
    required<&R::size>("size"),
    required<&R::score>("score"),
    required<&R::enabled>("enabled"),
    defaulted<&R::tags>("tags"),
    optional_null<&R::note>("note"));

struct Catalogue {
    std::string name;
    std::int64_t revision = 0;
    std::vector<Entry> entries;
};
ZEMBROOK_STRICT_RECORD(Catalogue,
    required<&R::name>("name"),
    required<&R::revision>("revision"),
    required<&R::entries>("entries"));

const std::string& record_text() {
    static const std::string text = [] {
        Catalogue c{"catalogue", -3, {}};
        for (std::uint64_t i = 0; c.entries.size() < 100000; ++i) {
            Entry e{"asset-" + std::to_string(i), "A \"quoted\" title \u00e9 number " + std::to_string(i),
                    i * 7919, static_cast<double>(i) / 7.0, i % 2 == 0,
                    {"sprite", "2d", "tag-" + std::to_string(i % 13)},
                    i % 3 ? std::optional<std::string>("note\twith\\escapes") : std::nullopt};
            c.entries.push_back(std::move(e));
            if (c.entries.size() % 1000 == 0 && write(c).size() >= (1u << 20)) break;
        }
        return write(c);
    }();
    return text;
}

void BM_StrictReader(benchmark::State& state) {
    const std::string& text = record_text();
    for (auto _ : state) {
        auto record = read<Catalogue>(text);
        if (!record) state.SkipWithError(record.error().c_str());
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrictReader)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = record_text();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_JsonValueParse(benchmark::State& state) {
    const std::string& text = record_text();
    for (auto _ : state) {
        auto value = Json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonValueParse)->Unit(benchmark::kMillisecond);

void BM_DeclarationOrderWriter(benchmark::State& state) {
    auto record = read<Catalogue>(record_text()).value();
    for (auto _ : state) {
        auto text = write(record);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record_text().size()));
}
BENCHMARK(BM_DeclarationOrderWriter)->Unit(benchmark::kMillisecond);

// ---- the download queue ------------------------------------------------------

namespace lm = zembrook::local_models;

lm::DownloadState state_of(std::uint64_t i) {
    switch (i % 20) {
        case 0:
        case 1: return lm::Paused{lm::PausedBy::system, lm::PauseReason::network, 1700000000000 + i, 3, "connection reset"};
        case 2: return lm::Failed{lm::FailClass::checksum,
                                  lm::FailDetail{.reason = "checksum", .file = "model.gguf",
                                                 .expected_sha256 = std::string(64, 'a'),
                                                 .actual_sha256 = std::string(64, 'b'),
                                                 .copy_details = "checksum mismatch for model.gguf"}};
        case 3: return lm::Downloading{};
        case 4:
        case 5:
        case 6:
        case 7: return lm::Queued{};
        default: return lm::Finished{};
    }
}

const std::string& downloads_text() {
    static const std::string text = [] {
        lm::Record record{{}, 1048576};
        for (std::uint64_t i = 0; i < 1000; ++i) {
            lm::Download d{"dl-" + std::to_string(i), "Model " + std::to_string(i), "Q4_K_M", "org/model-" + std::to_string(i),
                           std::string(40, 'c'), i % 2 ? std::optional<std::string>("cat-" + std::to_string(i)) : std::nullopt,
                           "/home/person/Models/model-" + std::to_string(i), {}, state_of(i), 1700000000000 + i,
                           i % 20 > 7 ? std::optional<std::uint64_t>(1700000100000 + i) : std::nullopt};
            for (int f = 0; f < 3; ++f)
                d.files.push_back({"model-" + std::to_string(f) + ".gguf", 4000000000u + f, std::string(64, 'd'),
                                   f == 0 ? std::optional<std::string>("weights") : std::nullopt, 1000u * f});
            record.downloads.push_back(std::move(d));
        }
        return zembrook::codec::try_write_pretty(record).value();
    }();
    return text;
}

void BM_DownloadsRead(benchmark::State& state) {
    const std::string& text = downloads_text();
    for (auto _ : state) {
        auto record = read<lm::Record>(text);
        if (!record) state.SkipWithError(record.error().c_str());
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DownloadsRead)->Unit(benchmark::kMicrosecond);

void BM_DownloadsNlohmannParse(benchmark::State& state) {
    const std::string& text = downloads_text();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DownloadsNlohmannParse)->Unit(benchmark::kMicrosecond);

void BM_DownloadsWrite(benchmark::State& state) {
    auto record = read<lm::Record>(downloads_text()).value();
    for (auto _ : state) {
        auto text = zembrook::codec::try_write_pretty(record);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloads_text().size()));
}
BENCHMARK(BM_DownloadsWrite)->Unit(benchmark::kMicrosecond);

void BM_DownloadsNlohmannDump(benchmark::State& state) {
    auto value = nlohmann::json::parse(downloads_text());
    for (auto _ : state) {
        auto text = value.dump(2);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloads_text().size()));
}
BENCHMARK(BM_DownloadsNlohmannDump)->Unit(benchmark::kMicrosecond);

// ---- the template locks -----------------------------------------------------

void BM_OfficialLockRead(benchmark::State& state) {
    const std::string_view text = zembrook::built_in_official_templates_lock();
    for (auto _ : state) {
        auto lock = zembrook::read_official_templates_lock(text);
        if (!lock) state.SkipWithError(lock.error().c_str());
        benchmark::DoNotOptimize(lock);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OfficialLockRead)->Unit(benchmark::kMicrosecond);

void BM_OfficialLockNlohmannParse(benchmark::State& state) {
    const std::string_view text = zembrook::built_in_official_templates_lock();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OfficialLockNlohmannParse)->Unit(benchmark::kMicrosecond);

void BM_FetchLockLoad(benchmark::State& state) {
    // Decoding and every check, as each release export does.
    for (auto _ : state) {
        auto lock = zembrook::load_export_template_fetch_lock();
        if (!lock) state.SkipWithError(lock.error().c_str());
        benchmark::DoNotOptimize(lock);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * zembrook::built_in_export_template_fetch_lock().size()));
}
BENCHMARK(BM_FetchLockLoad)->Unit(benchmark::kMicrosecond);

void BM_FetchLockNlohmannParse(benchmark::State& state) {
    const std::string_view text = zembrook::built_in_export_template_fetch_lock();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FetchLockNlohmannParse)->Unit(benchmark::kMicrosecond);

// Peak memory of reading a 100 MB record file of one numeric array: a fresh
// child per reader parses the same text, and its peak resident size less the
// text's own is reported ("peak_mib"). Records are read into their typed
// form (a vector of numbers) and, for reference, into the free-form value.
struct Numbers {
    std::vector<std::uint64_t> values;
};
ZEMBROOK_RECORD(Numbers, required<&R::values>("values"));

const std::string& hundred_megabytes() {
    static const std::string text = [] {
        std::string t = "{\"values\":[";
        t.reserve(100u << 20);
        for (std::uint64_t i = 0; t.size() < (100u << 20); ++i) {
            if (i) t += ',';
            t += std::to_string(i % 1000000);
        }
        return t + "]}";
    }();
    return text;
}

template <class Parse>
double peak_mib_in_child(Parse parse) {
    const std::string& text = hundred_megabytes();
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    pid_t child = ::fork();
    if (child == 0) {
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        parse(text);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        double grown = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
        (void)!::write(fds[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(fds[1]);
    double grown = -1;
    (void)!::read(fds[0], &grown, sizeof grown);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return grown;
}

void BM_PeakMemoryStrictRecord(benchmark::State& state) {
    double mib = 0;
    for (auto _ : state)
        mib = peak_mib_in_child([](const std::string& text) { benchmark::DoNotOptimize(read<Numbers>(text)); });
    state.counters["peak_mib"] = mib;
}
BENCHMARK(BM_PeakMemoryStrictRecord)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PeakMemoryJsonValue(benchmark::State& state) {
    double mib = 0;
    for (auto _ : state)
        mib = peak_mib_in_child([](const std::string& text) { benchmark::DoNotOptimize(Json::parse(text)); });
    state.counters["peak_mib"] = mib;
}
BENCHMARK(BM_PeakMemoryJsonValue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PeakMemoryNlohmann(benchmark::State& state) {
    double mib = 0;
    for (auto _ : state)
        mib = peak_mib_in_child([](const std::string& text) { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
    state.counters["peak_mib"] = mib;
}
BENCHMARK(BM_PeakMemoryNlohmann)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
