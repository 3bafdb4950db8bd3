// The hot path every command pays: open the local database the way the
// program does and read one settings row, beside a bare sqlite3_open_v2 and
// the same select on the same file. Run in Release (make bench):
//   build/bench/bench/state_open_bench
// The program's path should stay within 1.5 times the bare one after the
// first open of the process.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace {

namespace fs = std::filesystem;

// One database for the whole run, opened (and so upgraded) once up front.
const fs::path& database() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "zembrook-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        fs::path file = fs::path(pattern) / zembrook::kLocalStateFileName;
        auto db = zembrook::open_local_state_db(file);
        if (!db || !zembrook::upsert_setting(*db, zembrook::setting_keys::kCloseDuringTurn, "keep")) std::abort();
        std::atexit([] { fs::remove_all(database().parent_path()); });
        return file;
    }();
    return path;
}

// With arg 1 another connection stays open meanwhile, as when a long
// operation holds one: closing then skips the checkpoint and the removal of
// the log that the last connection to a file pays.
struct Holder {
    explicit Holder(bool hold) {
        if (hold && sqlite3_open_v2(database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
        if (hold) sqlite3_exec(db, "SELECT COUNT(*) FROM settings", nullptr, nullptr, nullptr);
    }
    ~Holder() { sqlite3_close_v2(db); }
    sqlite3* db = nullptr;
};

void BM_ProgramOpenAndReadSetting(benchmark::State& state) {
    const auto& path = database();
    Holder holder(state.range(0) != 0);
    for (auto _ : state) {
        auto db = zembrook::open_local_state_db(path);
        if (!db) state.SkipWithError(db.error().c_str());
        auto value = zembrook::read_setting(*db, zembrook::setting_keys::kCloseDuringTurn);
        if (!value || !*value) state.SkipWithError("no setting");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ProgramOpenAndReadSetting)->Arg(0)->Arg(1);

void BM_BareOpenAndReadSetting(benchmark::State& state) {
    const auto& path = database();
    Holder holder(state.range(0) != 0);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            state.SkipWithError("open failed");
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key=?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, "close_during_turn", -1, SQLITE_STATIC);
        if (sqlite3_step(statement) != SQLITE_ROW) state.SkipWithError("no setting");
        std::string value(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        benchmark::DoNotOptimize(value);
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
    }
}
BENCHMARK(BM_BareOpenAndReadSetting)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
