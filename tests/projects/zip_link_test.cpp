// A shared game's .zip link becoming a game: downloaded from a loopback
// origin, checked, unpacked into the games folder, lifted out of a lone
// wrapping folder; nothing half-made and no archive left on any failure.

#include "projects/zip_link.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/zip_fixture.hpp"
#include "ipc/event_bus.hpp"
#include "projects/archive_download.hpp"
#include "projects/commands.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"
#include "template-origin/template_origin.hpp"

namespace zembrook::projects {
namespace {

[[maybe_unused]] const bool kCommandsInstalled = ipc::testing::install_commands({projects_commands()});

namespace fs = std::filesystem;
using test::ZipItem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A data folder whose new-games setting names an empty games folder.
class ZipLink : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(games());
        auto db = open_local_state_db(places_.local_db);
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(write_new_games_folder_setting(*db, games().string()));
    }

    fs::path games() const { return root_.path() / "games"; }
    fs::path downloads() const { return places_.data_folder / "creator-downloads"; }

    // Serves the zip at "/<op>/game.zip" and opens it under the name "Game".
    Result<std::string> open(const std::vector<ZipItem>& items, const std::string& operation = "op-1",
                             const std::string& folder_name = "Game") {
        const std::string path = "/" + operation + "/game.zip";
        origin_.put(path, {200, test::make_zip(items)});
        return open_game_from_zip_address(app_, places_, {origin_.base_url() + path, folder_name, operation});
    }

    test::TempDir root_{"zembrook-zip-link"};
    ZipLinkPlaces places_{root_.path() / "data", root_.path() / "data" / "local-state-v1.sqlite3"};
    ipc::testing::TestApp app_;
    test::TemplateOrigin origin_;
};

TEST_F(ZipLink, AnswersTheProjectFolderLiftingALoneWrapper) {
    struct Case {
        std::string what;
        std::vector<ZipItem> items;
        std::string answer;  // below the games folder
    };
    const Case cases[] = {
        {"lone wrapper", {{"Space Racer/", ""}, {"Space Racer/project.godot", ""}, {"Space Racer/main.gd", "x"}}, "Game"},
        {"readme beside", {{"README.md", "hi"}, {"Space Racer/project.godot", ""}}, "Game/Space Racer"},
        {"project at the top", {{"project.godot", ""}, {"main.gd", "x"}}, "Game"},
        {"two folders down", {{"outer/inner/project.godot", ""}}, "Game/outer/inner"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string operation = "op-" + std::to_string(++n);
        auto answered = open(c.items, operation);
        ASSERT_TRUE(answered) << c.what << ": " << answered.error();
        EXPECT_EQ(*answered, (games() / c.answer).string()) << c.what;
        EXPECT_TRUE(fs::is_regular_file(games() / c.answer / "project.godot")) << c.what;
        EXPECT_EQ(names_in(games()), std::vector<std::string>{"Game"}) << c.what;
        EXPECT_TRUE(names_in(downloads()).empty()) << c.what;
        fs::remove_all(games() / "Game");
    }
    struct stat st{};
    ASSERT_EQ(::stat(downloads().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ZipLink, HostileOrEmptyArchivesLeaveNothing) {
    const std::string outside =
        "project_zip_unsafe: A file in this .zip would land outside its folder, so nothing was unpacked.";
    std::vector<ZipItem> huge{{"project.godot", ""}};
    for (int i = 0; i < 20; ++i) huge.push_back({"part" + std::to_string(i), "", S_IFREG | 0644, true, 1U << 31});
    struct Case {
        std::string what;
        std::vector<ZipItem> items;
        std::string error;  // its beginning
    };
    const Case cases[] = {
        {"climbs", {{"project.godot", ""}, {"../evil.gd", "x"}}, outside},
        {"backslash climb", {{"project.godot", ""}, {"a\\..\\b.txt", "x"}}, outside},
        {"link", {{"project.godot", ""}, {"main.gd", "/etc/passwd", S_IFLNK | 0777}},
         "project_zip_unsafe: This .zip holds a link, so nothing was unpacked."},
        {"a name twice", {{"project.godot", ""}, {"a//b.txt", "1"}, {"a/b.txt", "2"}}, "project_zip_unpack_failed: "},
        {"40 GiB declared", huge,
         "download_too_large: This .zip unpacks to 40.0 GB, more than Zembrook unpacks for a project."},
        {"no project", {{"README.md", "hi"}, {"deep/a/b/c/project.godot", ""}},
         "creator_zip_no_project: This .zip holds no Godot project."},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto answered = open(c.items, "bad-" + std::to_string(++n));
        ASSERT_FALSE(answered) << c.what;
        EXPECT_TRUE(answered.error().starts_with(c.error)) << c.what << ": " << answered.error();
        EXPECT_TRUE(names_in(games()).empty()) << c.what;
        EXPECT_TRUE(names_in(downloads()).empty()) << c.what;
    }
    EXPECT_FALSE(fs::exists(root_.path() / "evil.gd"));
    EXPECT_FALSE(fs::exists(root_.path() / "b.txt"));
}

TEST_F(ZipLink, OnlyHttpsRedirectsAreFollowed) {
    origin_.put("/real/game.zip", {200, test::make_zip({{"project.godot", ""}})});
    origin_.redirect("/moved/game.zip", origin_.base_url() + "/real/game.zip");
    auto answered =
        open_game_from_zip_address(app_, places_, {origin_.base_url() + "/moved/game.zip", "Game", "op-1"});
    ASSERT_FALSE(answered);
    EXPECT_TRUE(answered.error().starts_with("template_download_failed: The download did not start (")) << answered.error();
    EXPECT_EQ(origin_.requests(), 1);
    EXPECT_TRUE(names_in(games()).empty());
    EXPECT_TRUE(names_in(downloads()).empty());
}

TEST_F(ZipLink, ASecondWorkUnderARunningIdIsRefused) {
    const std::string zip = test::make_zip({{"project.godot", ""}});
    origin_.put("/slow/game.zip", {200, zip, test::TemplateOrigin::Length::exact, 0, "", 10});
    auto first = std::async(std::launch::async, [&] {
        return open_game_from_zip_address(app_, places_, {origin_.base_url() + "/slow/game.zip", "Game", "op-1"});
    });
    ASSERT_TRUE(origin_.wait_until_stalled());
    auto second = open({{"project.godot", ""}}, "op-1", "Other");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "creator_zip_operation_invalid");
    origin_.release();
    auto answered = first.get();
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(names_in(games()), std::vector<std::string>{"Game"});
    EXPECT_TRUE(names_in(downloads()).empty());
}

TEST_F(ZipLink, EveryNumberedNameTakenIsRefused) {
    fs::create_directories(games() / "Game");
    for (int i = 2; i <= 99; ++i) fs::create_directories(games() / ("Game " + std::to_string(i)));
    auto answered = open({{"project.godot", ""}});
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), "creator_zip_folder_taken: Every folder name up to 99 is taken.");
    EXPECT_EQ(names_in(games()).size(), 99u);
    EXPECT_TRUE(names_in(downloads()).empty());

    fs::remove(games() / "Game 57");
    auto taken = open({{"project.godot", ""}}, "op-2");
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(*taken, (games() / "Game 57").string());
}

TEST_F(ZipLink, CancelDuringTheUnpackingRemovesEverything) {
    ipc::testing::Host host;
    std::atomic<int> unpack_events{0};
    std::string cancel_answer;
    auto sink = ipc::event_bus().listen("template-download-progress", [&](std::string_view payload) {
        if (payload.find(R"("id":"op-cancel")") == std::string_view::npos) return;
        if (payload.find(R"("step":"unpack")") == std::string_view::npos) return;
        ++unpack_events;
        auto call = host.invoke("template_download_cancel", R"({"id":"op-cancel"})");
        cancel_answer = ipc::testing::Host::text_of(call);
    });
    auto answered = open({{"Game/project.godot", ""}, {"Game/a.gd", "a"}, {"Game/b.gd", "b"}}, "op-cancel");
    ipc::event_bus().remove_sink(sink);
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), "template_cancelled: The download was cancelled.");
    EXPECT_EQ(unpack_events.load(), 1);
    EXPECT_EQ(cancel_answer, "null");
    EXPECT_TRUE(names_in(games()).empty());
    EXPECT_TRUE(names_in(downloads()).empty());
    // The request was spent on this work; the same id may start again.
    EXPECT_FALSE(is_cancel_requested("op-cancel"));
}

TEST_F(ZipLink, TheCommandRefusesBadLinksAndIdsBeforeAnyRequest) {
    ipc::testing::Host host;
    struct Case {
        std::string payload;
        std::string answer;
    };
    const Case cases[] = {
        {R"({"src":"https://example.com/game.tar","operation":"op-1"})", R"(error: "creator_zip_invalid")"},
        {R"({"src":"http://example.com/game.zip","operation":"op-1"})", R"(error: "creator_zip_invalid")"},
        {R"({"src":"template:racer","operation":"op-1"})", R"(error: "creator_zip_invalid")"},
        {R"({"src":"https://example.com/game.zip","operation":"Op_1"})", R"(error: "creator_zip_operation_invalid")"},
        {R"({"src":"https://example.com/game.zip","operation":""})", R"(error: "creator_zip_operation_invalid")"},
        {R"({"src":"https://example.com/ga%zzme.zip","operation":"op-1"})",
         R"(error: "creator_zip_name_invalid: This .zip's name can't name a folder.")"},
    };
    for (const auto& c : cases) {
        auto call = host.invoke("creator_open_zip", c.payload);
        ASSERT_TRUE(call.handled);
        EXPECT_EQ(ipc::testing::Host::text_of(call), c.answer) << c.payload;
    }
    EXPECT_EQ(origin_.requests(), 0);
}

}  // namespace
}  // namespace zembrook::projects
