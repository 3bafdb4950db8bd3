#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "storage/storage_usage.hpp"
#include "video_studio/video_studio_activity.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "support/env_override.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// A person's home, data and configuration folders in a temporary folder.
class StoragePage : public ::testing::Test {
protected:
    test::EnvOverride env_;
    void SetUp() override {
        env_.set("HOME", home());
        env_.set("XDG_DATA_HOME", (dir_ / "data"));
        env_.set("XDG_CONFIG_HOME", (dir_ / "config"));
        env_.set("APPIMAGE", std::nullopt);
        fs::create_directories(support());
        registry_.set_support_folder(support());
        context_.support_folder = support();
        context_.database_path = support() / "local-state-v1.sqlite3";
        context_.local_data_folder = support();
        context_.executable = dir_ / "install/bin/zembrook-desktop";
        context_.registry = &registry_;
        context_.reveal = [this](const fs::path& path) -> Status {
            revealed_.push_back(path);
            return {};
        };
    }
    fs::path home() const { return dir_ / "home"; }
    fs::path support() const { return dir_ / "data/com.zembrook.desktop"; }

    std::map<std::string, StorageUsageEntry> by_id(const std::vector<StorageUsageEntry>& entries) {
        std::map<std::string, StorageUsageEntry> map;
        for (const auto& e : entries) map[e.id] = e;
        return map;
    }

    TempDir dir_;
    StorageRegistry registry_;
    StorageContext context_;
    std::vector<fs::path> revealed_;
};

TEST_F(StoragePage, OverviewListsEveryPlaceWithItsSize) {
    write_file(home() / "Documents/Zembrook/game/project.godot", std::string(10, 'g'));
    write_file(home() / "Zembrook/Assets/objects/a", std::string(20, 'a'));
    write_file(home() / "Videos/Zembrook/trailer.mp4", std::string(30, 'v'));
    write_file(home() / "Zembrook/Models/m.gguf", std::string(40, 'm'));
    write_file(dir_ / "more-models/n.gguf", std::string(50, 'n'));
    write_file(support() / "local-models/download-folders.json",
               R"({"folders":[")" + (dir_ / "more-models").string() + R"(",")" + (home() / "Zembrook/Models").string() + R"("]})");
    write_file(support() / "turn-undo/x", std::string(60, 'u'));
    write_file(support() / "blender/b", std::string(70, 'b'));
    write_file(support() / "video-studio/run/clip", std::string(80, 's'));
    write_file(support() / "other.txt", std::string(90, 'o'));
    write_file(support() / "template-downloads/old.tpz", std::string(100, 't'));
    write_file(dir_ / "install/bin/zembrook-desktop", std::string(110, 'x'));

    auto overview = storage_overview_body(context_, std::nullopt);
    ASSERT_TRUE(overview.has_value()) << overview.error();
    std::vector<std::string> ids;
    for (const auto& e : overview->locations) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"games", "assetLibrary", "videos", "videoStudioWork", "steamPageWork",
                                             "localModels", "undoHistory", "blender", "editorData", "appData", "app"}));
    auto entries = by_id(overview->locations);
    struct Expect { const char* id; std::uint64_t bytes; bool movable; bool yours; };
    const Expect expected[] = {
        {"games", 10, false, true},       {"assetLibrary", 20, true, true}, {"videos", 30, false, true},
        {"videoStudioWork", 80, true, true}, {"steamPageWork", 0, true, true}, {"localModels", 90, false, true},
        {"undoHistory", 60, false, false}, {"blender", 70, false, false},    {"editorData", 0, false, false},
        {"app", 110, false, false},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(entries[e.id].bytes, std::optional<std::uint64_t>(e.bytes)) << e.id;
        EXPECT_EQ(entries[e.id].movable, e.movable) << e.id;
        EXPECT_EQ(entries[e.id].yours, e.yours) << e.id;
        EXPECT_FALSE(entries[e.id].moved) << e.id;
    }
    EXPECT_EQ(entries["localModels"].path, (home() / "Zembrook/Models").string());
    // appData counts what no other entry counted: the loose file, the
    // database and the caches.
    EXPECT_GE(*entries["appData"].bytes, 90u + 100 + 200);
    EXPECT_LT(*entries["appData"].bytes, 90u + 100 + 60 + 70 + 80 + 1000000);
    EXPECT_EQ(overview->freeable_bytes, std::optional<std::uint64_t>(100));
    EXPECT_FALSE(overview->moving.has_value());

    auto unsized = storage_overview_body(context_, false);
    ASSERT_TRUE(unsized.has_value());
    for (const auto& e : unsized->locations) EXPECT_FALSE(e.bytes.has_value()) << e.id;
    EXPECT_FALSE(unsized->freeable_bytes.has_value());
}

// A local data folder that is a link to the data folder (or another
// spelling of it) is the same folder: listed and counted once.
TEST_F(StoragePage, ALinkedLocalDataFolderIsCountedOnce) {
    write_file(support() / "other.txt", std::string(90, 'o'));
    fs::create_directory_symlink(support(), dir_ / "linked-data");
    for (const fs::path& local : {dir_ / "linked-data", dir_ / "data/./com.zembrook.desktop/"}) {
        context_.local_data_folder = local;
        auto overview = storage_overview_body(context_, true);
        ASSERT_TRUE(overview.has_value()) << overview.error();
        EXPECT_FALSE(by_id(overview->locations).contains("localData")) << local;
    }
    // A folder of its own is still listed.
    fs::create_directories(dir_ / "local-elsewhere");
    context_.local_data_folder = dir_ / "local-elsewhere";
    auto overview = storage_overview_body(context_, true);
    ASSERT_TRUE(overview.has_value()) << overview.error();
    EXPECT_TRUE(by_id(overview->locations).contains("localData"));
}

TEST_F(StoragePage, AFolderBeingMovedShowsItsDefaultWithoutSize) {
    ASSERT_TRUE(registry_.begin_move(StorageKind::video_studio_work).has_value());
    auto overview = storage_overview_body(context_, true);
    ASSERT_TRUE(overview.has_value()) << overview.error();
    auto entry = by_id(overview->locations)["videoStudioWork"];
    EXPECT_EQ(entry.path, (support() / "video-studio").string());
    EXPECT_FALSE(entry.bytes.has_value());
    EXPECT_EQ(overview->moving, (StorageMoveProgress{"videoStudioWork", 0, 0}));
}

TEST_F(StoragePage, ChosenGamesFolderAndUnreadableRecord) {
    {
        auto db = open_local_state_db(context_.database_path).value();
        ASSERT_TRUE(write_new_games_folder_setting(db, (dir_ / "my games").string()).has_value());
    }
    auto overview = storage_overview_body(context_, false);
    ASSERT_TRUE(overview.has_value()) << overview.error();
    EXPECT_EQ(overview->locations.front().path, (dir_ / "my games").string());

    write_file(support() / "storage-locations-v1.json", R"({"schema":"x"})");
    StorageRegistry fresh;
    fresh.set_support_folder(support());
    context_.registry = &fresh;
    auto refused = storage_overview_body(context_, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("storage_locations_unreadable: ")) << refused.error();
}

TEST_F(StoragePage, MoveChecksItsArgumentsThenMoves) {
    write_file(home() / "Zembrook/Assets/a.png", "png");
    fs::create_directories(dir_ / "picked");
    struct Case { const char* id; std::string folder; bool turn; std::string error; };
    const Case cases[] = {
        {"videos", (dir_ / "picked").string(), false, "storage_location_unmovable: videos"},
        {"games", (dir_ / "picked").string(), false, "storage_location_unmovable: games"},
        {"assetLibrary", "picked", false, "storage_move_target_missing: picked is not a folder."},
        {"assetLibrary", (dir_ / "nowhere").string(), false,
         "storage_move_target_missing: " + (dir_ / "nowhere").string() + " is not a folder."},
        {"assetLibrary", (dir_ / "picked").string(), true,
         "storage_move_turn_running: Wait for the turn to finish, then try again."},
    };
    for (const auto& c : cases) {
        context_.turn_running = c.turn;
        auto moved = storage_move_location_body(context_, c.id, c.folder);
        ASSERT_FALSE(moved.has_value()) << c.id << " " << c.folder;
        EXPECT_EQ(moved.error(), c.error);
    }
    context_.turn_running = false;
    video_studio_run_started("trailer-1");
    auto busy = storage_move_location_body(context_, "videoStudioWork", (dir_ / "picked").string());
    video_studio_run_finished("trailer-1");
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error(), "storage_move_video_running: Wait for the video to finish, then try again.");

    auto moved = storage_move_location_body(context_, "assetLibrary", "  " + (dir_ / "picked").string() + " \n");
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_EQ(moved->path, (dir_ / "picked/Assets").string());
    EXPECT_FALSE(moved->leftover.has_value());
    EXPECT_EQ(test::read_file(dir_ / "picked/Assets/a.png"), "png");
    EXPECT_FALSE(registry_.read_move_progress().has_value());
    auto entry = by_id(storage_overview_body(context_, false).value().locations)["assetLibrary"];
    EXPECT_EQ(entry.path, (dir_ / "picked/Assets").string());
    EXPECT_TRUE(entry.moved);
}

TEST_F(StoragePage, FreeingSparesKeptFilesAndReportsWhatIsHeld) {
    write_file(support() / "template-downloads/t.tpz.part", std::string(1, 'p'));
    write_file(support() / "template-downloads/done.tpz", std::string(10, 'd'));
    write_file(support() / "engine-probe/probe/out.txt", std::string(20, 'e'));
    write_file(support() / "node-compile-cache/c", std::string(30, 'n'));
    write_file(support() / "dotnet/nuget-packages/pkg/x.nupkg", std::string(40, 'u'));
    write_file(support() / "logs/stderr.log", "kept");
    write_file(support() / "logs/old/stderr.log", "kept");
    write_file(support() / "logs/old/app.log", std::string(50, 'l'));
    write_file(home() / "Videos/Zembrook/cut.mp4.partial", std::string(60, 'v'));
    write_file(home() / "Videos/Zembrook/open.mp4.partial", std::string(70, 'o'));
    write_file(home() / "Videos/Zembrook/done.mp4", std::string(80, 'f'));
    write_file(support() / "video-studio/run1/capture/take.mp4", std::string(90, 'c'));
    write_file(support() / "video-studio/run1/final.mp4", std::string(5, 'k'));
    video_studio_output_opened(home() / "Videos/Zembrook/open.mp4.partial");
    context_.turn_running = true;
    auto refused = storage_free_up_space_body(context_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "storage_free_turn_running: Wait for the turn to finish, then try again.");
    context_.turn_running = false;
    // The video studio has an output open, so it is busy: its files stay.
    auto freed = storage_free_up_space_body(context_);
    ASSERT_TRUE(freed.has_value()) << freed.error();
    EXPECT_EQ(freed->freed_bytes, 10u + 20 + 30 + 40 + 50);
    EXPECT_TRUE(freed->held);
    EXPECT_TRUE(fs::exists(home() / "Videos/Zembrook/cut.mp4.partial"));
    EXPECT_TRUE(fs::exists(support() / "video-studio/run1/capture/take.mp4"));

    video_studio_output_closed(home() / "Videos/Zembrook/open.mp4.partial");
    auto second = storage_free_up_space_body(context_);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->freed_bytes, 60u + 70 + 90);
    EXPECT_TRUE(fs::exists(support() / "template-downloads/t.tpz.part"));
    EXPECT_TRUE(fs::exists(support() / "logs/old/stderr.log"));
    EXPECT_TRUE(fs::exists(home() / "Videos/Zembrook/done.mp4"));
    EXPECT_TRUE(fs::exists(support() / "video-studio/run1/final.mp4"));
    EXPECT_TRUE(fs::is_directory(support() / "video-studio/run1/capture"));
}

TEST_F(StoragePage, OpeningAPlaceCreatesYoursAndRevealsIt) {
    struct Case { const char* id; std::string error; };
    const Case cases[] = {
        {"nothing", "storage_location_unknown: nothing"},
        {"dotnet", "storage_location_unknown: dotnet"},
        {"editorData", "reveal_path_missing: " + (support() / "editor-host").string()},
    };
    for (const auto& c : cases) {
        auto opened = storage_open_location_body(context_, c.id);
        ASSERT_FALSE(opened.has_value()) << c.id;
        EXPECT_EQ(opened.error(), c.error);
    }
    EXPECT_TRUE(revealed_.empty());
    // This home has no Documents folder: the games go straight into it.
    ASSERT_TRUE(storage_open_location_body(context_, "games").has_value());
    EXPECT_TRUE(fs::is_directory(home() / "Zembrook"));
    EXPECT_EQ(revealed_, std::vector<fs::path>{home() / "Zembrook"});
}

}  // namespace
}  // namespace zembrook
