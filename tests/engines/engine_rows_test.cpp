#include "engines/engine_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codec/record.hpp"
#include "engine_copies.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using testing::make_engine_copy;

struct Rows {
    test::TempDir dir;
    fs::path db_path = dir / "local-state-v1.sqlite3";
    sql::Connection db = open_local_state_db(db_path).value();

    std::string row(std::string_view key) { return read_setting(db, key).value().value_or("<none>"); }
};

TEST(EngineRows, LocatingAndForgettingKeepBothListsInStep) {
    Rows r;
    fs::create_directories(r.dir / "engines");
    test::write_file(r.dir / "engines" / "godot", "x");
    fs::create_symlink(r.dir / "engines" / "godot", r.dir / "engines" / "godot-link");
    const std::string engine = (r.dir / "engines" / "godot").string();
    const std::string link = (r.dir / "engines" / "godot-link").string();

    ASSERT_TRUE(forget_engine_path(r.db, link));
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesHidden), codec::write(std::vector{link}));
    ASSERT_TRUE(forget_engine_path(r.db, engine));  // same key: one hidden entry
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesHidden), codec::write(std::vector{link}));
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesLocated), "[]");

    ASSERT_TRUE(remember_located_engine(r.db, engine));
    ASSERT_TRUE(remember_located_engine(r.db, link));  // the link and its target are one engine
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesLocated), codec::write(std::vector{engine}));
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesHidden), "[]");

    ASSERT_TRUE(forget_engine_path(r.db, link));
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesLocated), "[]");
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesHidden), codec::write(std::vector{link}));
}

TEST(EngineRows, MalformedRowsReadEmptyAndAreReplaced) {
    Rows r;
    const std::pair<std::string_view, std::string> rows[] = {
        {setting_keys::kGodotEnginesLocated, "{\"a\":1}"},
        {setting_keys::kGodotEnginesHidden, "[1,2]"},
        {setting_keys::kGodotEngineChoices, "not json"},
    };
    for (const auto& [key, value] : rows) ASSERT_TRUE(write_setting_value(r.db, key, value));
    EXPECT_TRUE(read_engine_path_list(r.db, setting_keys::kGodotEnginesLocated).value().empty());
    EXPECT_TRUE(read_engine_path_list(r.db, setting_keys::kGodotEnginesHidden).value().empty());
    EXPECT_TRUE(read_godot_engine_choices(r.db).value().empty());

    auto engine = make_engine_copy(r.dir / "engine", "godot", "version=4.3.stable\n");
    fs::create_directories(r.dir / "game");
    auto entry = set_godot_engine_choice(r.db, r.dir / "game", engine.string());
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(codec::write(entry->value()),
              "{\"path\":\"" + engine.string() +
                  "\",\"version\":\"4.3\",\"series\":\"4.3\",\"major\":4,\"minor\":3,\"patch\":0,\"status\":\"stable\","
                  "\"dotnet\":false,\"source\":\"located\",\"missing\":false}");
    EXPECT_EQ(r.row(setting_keys::kGodotEngineChoices),
              "{\"" + (r.dir / "game").string() + "\":\"" + engine.string() + "\"}");
    // Choosing does not locate.
    EXPECT_EQ(r.row(setting_keys::kGodotEnginesLocated), "{\"a\":1}");
}

TEST(EngineRows, ChoicesFollowTheRealFolderAndSurviveBadEngines) {
    Rows r;
    record_local_database_path(r.db_path);
    fs::create_directories(r.dir / "game");
    fs::create_symlink(r.dir / "game", r.dir / "game-link");
    auto beta = make_engine_copy(r.dir / "beta", "godot", "version=4.4.beta1.official\n");
    auto not_godot = make_engine_copy(r.dir / "other", "godot", "version=hello\n");

    // Without a choice: the built-in version, not detected.
    auto fallback = resolve_project_godot_version(r.dir / "game");
    EXPECT_EQ(std::tuple(fallback.series, fallback.version, fallback.major, fallback.minor, fallback.patch,
                         fallback.detected),
              std::tuple(std::string("4.7"), std::string("4.7.2"), 4u, 7u, 2u, false));

    ASSERT_TRUE(set_godot_engine_choice(r.db, r.dir / "game-link", beta.string()));
    EXPECT_EQ(lookup_godot_engine_choice(r.dir / "game"), beta.string());
    EXPECT_EQ(lookup_godot_engine_choice(r.dir / "game-link"), beta.string());
    auto detected = resolve_project_godot_version(r.dir / "game-link");
    EXPECT_EQ(std::tuple(detected.series, detected.version, detected.detected),
              std::tuple(std::string("4.4"), std::string("4.4-beta1"), true));

    auto refused = set_godot_engine_choice(r.db, r.dir / "game", not_godot.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "godot_engine_not_godot");
    EXPECT_EQ(lookup_godot_engine_choice(r.dir / "game"), beta.string());
    EXPECT_EQ(chosen_godot_engine_paths(), std::vector<std::string>{beta.string()});

    // Forgetting the engine keeps the choice; a deleted engine falls back.
    ASSERT_TRUE(forget_engine_path(r.db, beta.string()));
    EXPECT_EQ(lookup_godot_engine_choice(r.dir / "game"), beta.string());
    const auto known = known_godot_engine_paths();
    EXPECT_NE(std::find(known.begin(), known.end(), beta.string()), known.end());
    fs::remove(beta);
    EXPECT_FALSE(resolve_project_godot_version(r.dir / "game").detected);

    // Clearing rewrites the row, also when there is nothing to clear.
    ASSERT_TRUE(set_godot_engine_choice(r.db, r.dir / "game", std::nullopt));
    EXPECT_EQ(r.row(setting_keys::kGodotEngineChoices), "{}");
    ASSERT_TRUE(write_setting_value(r.db, setting_keys::kGodotEngineChoices, "junk"));
    ASSERT_TRUE(set_godot_engine_choice(r.db, r.dir / "elsewhere", std::nullopt));
    EXPECT_EQ(r.row(setting_keys::kGodotEngineChoices), "{}");
}

TEST(EngineRows, WithoutARecordedDatabaseLookUpsGiveNothing) {
    test::TempDir dir;
    EXPECT_EQ(lookup_godot_engine_choice(dir.path()), std::nullopt);
    EXPECT_TRUE(chosen_godot_engine_paths().empty());
    EXPECT_FALSE(resolve_project_godot_version(dir.path()).detected);
    record_local_database_path(dir / "first.sqlite3");
    record_local_database_path(dir / "second.sqlite3");
    EXPECT_EQ(recorded_local_database_path(), dir / "first.sqlite3");
}

// Updates from several connections at once lose nothing: each reads,
// changes and writes its row under the lock and in a transaction.
TEST(EngineRows, ConcurrentUpdatesLoseNoEngine) {
    Rows r;
    constexpr int kThreads = 4;
    constexpr int kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto db = open_local_state_db(r.db_path).value();
            for (int i = 0; i < kEach; ++i) {
                const auto path = r.dir / ("engine-" + std::to_string(t) + "-" + std::to_string(i));
                EXPECT_TRUE(remember_located_engine(db, path));
                EXPECT_TRUE(forget_engine_path(db, (path.string() + "-hidden")));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(read_engine_path_list(r.db, setting_keys::kGodotEnginesLocated).value().size(), kThreads * kEach);
    EXPECT_EQ(read_engine_path_list(r.db, setting_keys::kGodotEnginesHidden).value().size(), kThreads * kEach);
}

}  // namespace
}  // namespace zembrook::engines
