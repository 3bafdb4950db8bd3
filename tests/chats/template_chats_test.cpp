// A new game from a catalogue template, through the command, against the
// stand-in origin: the cache reused without a request, a digest that never
// matches, cancelling, hostile archives, two creations sharing the cache,
// and refused requests; each leaves no half-made folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/hashing.hpp"
#include "chats/commands.hpp"
#include "engines/zip_fixture.hpp"
#include "ipc/commands.hpp"
#include "ipc/event_bus.hpp"
#include "projects/archive_download.hpp"
#include "projects/commands.hpp"
#include "state/local_db.hpp"
#include "state/sqlite.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"
#include "support/wait.hpp"
#include "telemetry/desktop_events.hpp"
#include "template-origin/template_origin.hpp"

namespace zembrook::ipc::testing {
namespace {

namespace fs = std::filesystem;
using test::ZipItem;

[[maybe_unused]] const bool kCommandsInstalled = install_commands({ipc_commands(), chats_commands(), projects_commands()});

const std::string kGame = test::make_zip({{"project.godot", "config_version=5\n"}, {"main.gd", "extends Node\n"}});
const std::string kCorrupt = R"(error: "template_download_corrupt: The template did not download intact. Try again.")";
const std::string kCancelled = R"(error: "template_cancelled: The download was cancelled.")";

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

struct Template {
    std::string id = "racer";
    std::string version = "3";
    std::string sha256;
    std::string archive_path;
    std::string world_kind = "2d";
};

// A data folder, a parent folder for games and the origin the service
// address names; the progress events heard, in order.
class TemplateGames : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZEMBROOK_ACCOUNT_SERVER_URL", origin.base_url().c_str(), 1);
        fs::create_directory(parent);
        sink = event_bus().listen("template-download-progress", [this](std::string_view payload) {
            auto json = codec::Json::parse(payload).value();
            std::lock_guard held(lock);
            steps.push_back(*json.find("id")->as_string() + ":" + *json.find("step")->as_string());
        });
    }
    void TearDown() override {
        event_bus().remove_sink(sink);
        ::unsetenv("ZEMBROOK_ACCOUNT_SERVER_URL");
    }

    Template served(std::string id, std::string version, const std::string& zip) {
        const std::string path = "/v1/templates/" + id + "-" + version + ".zip";
        origin.put(path, {200, zip});
        return {std::move(id), std::move(version), sha256_hex(zip), path};
    }
    fs::path cache() { return host.state().data_folder() / "template-downloads"; }
    void cache_put(const std::string& name, const std::string& bytes) { test::write_file(cache() / name, bytes); }

    Call start(const Template& t, std::string_view title = "Racer") {
        codec::Json::Object request;
        request["id"] = t.id;
        request["name"] = "The " + t.id;
        request["version"] = t.version;
        request["sha256"] = t.sha256;
        request["archivePath"] = t.archive_path;
        request["worldKind"] = t.world_kind;
        codec::Json::Object payload;
        payload["template"] = codec::Json(std::move(request));
        payload["title"] = std::string(title);
        payload["parentFolderPath"] = parent.string();
        return host.invoke_payload("template_create_project_chat", codec::Json(std::move(payload)));
    }
    std::string create(const Template& t, std::string_view title = "Racer") {
        auto call = start(t, title);
        return Host::text_of(call);
    }
    std::vector<std::string> heard() {
        std::lock_guard held(lock);
        return std::exchange(steps, {});
    }
    // The properties of the last "desktop.template_create_finished".
    std::string finished() {
        EXPECT_TRUE(wait_for_queued_product_events(std::chrono::seconds(10)));
        auto db = open_local_state_db(host.state().local_db_path()).value();
        auto body = sql::query_text(db,
                                    "SELECT body FROM product_row_outbox WHERE event_name='desktop.template_create_finished' "
                                    "ORDER BY rowid DESC LIMIT 1")
                        .value();
        if (!body) return "<none>";
        auto metadata = *codec::Json::parse(*body)->find("metadata");
        metadata.as_object()->erase("ms");  // the time taken varies
        return metadata.dump();
    }

    test::TemplateOrigin origin;
    Host host;
    test::TempDir games;
    fs::path parent = fs::canonical(games.path()) / "games";
    std::mutex lock;  // guards steps
    std::vector<std::string> steps;
    EventBus::SinkId sink = 0;
};

TEST_F(TemplateGames, ACachedArchiveIsUsedWithoutARequest) {
    auto racer = served("racer", "3", kGame);
    cache_put("racer-3.zip", kGame);
    const auto answer = create(racer);
    auto chat = codec::Json::parse(answer);
    ASSERT_TRUE(chat && chat->find("id")) << answer;
    EXPECT_EQ(*chat->find("title")->as_string(), "Racer");
    EXPECT_EQ(*chat->find("folderPath")->as_string(), (parent / "Racer").string());
    EXPECT_EQ(chat->find("folderFallback"), nullptr);
    EXPECT_EQ(origin.requests(), 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"racer:unpack", "racer:import"}));
    EXPECT_EQ(test::read_file(parent / "Racer/main.gd"), "extends Node\n");
    EXPECT_NE(test::read_file(parent / "Racer/.zembrook-project.json").find("\"id\": \"racer\""), std::string::npos);
    EXPECT_EQ(finished(), R"({"outcome":"ok","template":"racer"})");
    // The cache and its files are the program's own.
    struct stat st{};
    ASSERT_EQ(::stat(cache().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TemplateGames, DownloadsOnceThenReusesAndNumbersTheFolder) {
    auto racer = served("racer", "3", kGame);
    cache_put("racer-2.zip", "an older version");
    cache_put("racer-pro-1.zip", "another template starting with the id");
    cache_put("racer-3.zip", "damaged");
    cache_put("racer-3.zip.part", "left by a stopped run");
    cache_put("rally-1.zip", "kept");
    auto first = codec::Json::parse(create(racer));
    ASSERT_TRUE(first && first->find("id"));
    EXPECT_EQ(origin.requests(), 1);
    auto steps = heard();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), "racer:download");
    EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
              (std::vector<std::string>{"racer:unpack", "racer:import"}));
    EXPECT_EQ(names_in(cache()), (std::set<std::string>{"racer-3.zip", "rally-1.zip"}));
    struct stat st{};
    ASSERT_EQ(::stat((cache() / "racer-3.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto second = codec::Json::parse(create(racer));
    ASSERT_TRUE(second && second->find("id"));
    EXPECT_EQ(*second->find("title")->as_string(), "Racer 2");
    EXPECT_EQ(origin.requests(), 1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"racer:unpack", "racer:import"}));
    EXPECT_EQ(names_in(parent), (std::set<std::string>{"Racer", "Racer 2"}));
}

// Digests are compared as lower-case text, so an upper-case one never
// matches: every attempt downloads and fails, leaving no partial file.
TEST_F(TemplateGames, AnUpperCaseDigestNeverMatches) {
    auto racer = served("racer", "3", kGame);
    for (auto& c : racer.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(create(racer), kCorrupt);
    EXPECT_EQ(create(racer), kCorrupt);
    EXPECT_EQ(origin.requests(), 2);
    EXPECT_TRUE(names_in(cache()).empty());
    EXPECT_TRUE(names_in(parent).empty());
    EXPECT_EQ(finished(), R"({"code":"template_download_corrupt","outcome":"failed","template":"racer"})");
}

TEST_F(TemplateGames, CancelStopsOnlyADownloadThatRuns) {
    // Asked before the creation: a stale request of an earlier attempt.
    auto racer = served("racer", "3", kGame);
    projects::request_cancel("racer");
    ASSERT_TRUE(codec::Json::parse(create(racer))->find("id"));

    // Asked while the body is held back.
    origin.put("/v1/templates/racer-4.zip", {200, kGame, test::TemplateOrigin::Length::exact, 0, {}, 10});
    Template held{"racer", "4", sha256_hex(kGame), "v1/templates/racer-4.zip"};
    auto call = start(held, "Held");
    ASSERT_TRUE(origin.wait_until_stalled());
    auto cancel = host.invoke("template_download_cancel", R"({"id":"racer"})");
    EXPECT_EQ(Host::text_of(cancel), "null");
    origin.release();
    EXPECT_EQ(Host::text_of(call), kCancelled);
    EXPECT_EQ(names_in(parent), (std::set<std::string>{"Racer"}));
    EXPECT_FALSE(fs::exists(cache() / "racer-4.zip.part"));
    EXPECT_EQ(finished(), R"({"code":"template_cancelled","outcome":"cancelled","template":"racer"})");

    // Asked after the archive is in place: the folder is made regardless.
    ASSERT_TRUE(codec::Json::parse(create(racer))->find("id"));
    projects::request_cancel("racer");
    ASSERT_TRUE(codec::Json::parse(create(racer))->find("id"));
    EXPECT_EQ(names_in(parent), (std::set<std::string>{"Racer", "Racer 2", "Racer 3"}));
}

TEST_F(TemplateGames, HostileArchivesLeaveNoHalfMadeFolder) {
    const std::uint32_t almost_4_gib = 0xF0000000u;
    std::vector<ZipItem> huge{{"project.godot", ""}};
    for (int i = 0; i < 11; ++i) huge.push_back({"part" + std::to_string(i), "x", S_IFREG | 0644, false, almost_4_gib});
    const struct {
        std::vector<ZipItem> items;
        std::string error;
    } cases[] = {
        {{{"project.godot", ""}, {"../evil.gd", "x"}}, "template_unpack_unsafe: ../evil.gd would land outside the game's folder."},
        {{{"project.godot", ""}, {"a\\..\\b.txt", "x"}, {"a\\..\\..\\c.txt", "x"}},
         "template_unpack_unsafe: a/../b.txt would land outside the game's folder."},
        {{{"project.godot", ""}, {"link", "../../outside", S_IFLNK | 0777}}, "template_unpack_unsafe: link is a link."},
        {{{"project.godot", "a"}, {"main.gd", "x"}, {"main.gd", "y"}},
         "template_unpack_failed: project_rooted_write_new_open_failed:File exists (os error 17)"},
        {{{"game/project.godot", ""}}, "template_unpack_failed: The template holds no project.godot."},
        {huge, "template_unpack_unsafe: The template would unpack to more than Zembrook allows."},
    };
    int version = 0;
    for (const auto& c : cases) {
        const std::string zip = test::make_zip(c.items);
        Template bad{"bad", std::to_string(++version), sha256_hex(zip), "v1/templates/bad.zip"};
        cache_put("bad-" + bad.version + ".zip", zip);
        EXPECT_EQ(create(bad, "Bad"), "error: " + codec::Json(c.error).dump()) << c.error;
        EXPECT_TRUE(names_in(parent).empty()) << c.error;
        EXPECT_FALSE(fs::exists(fs::path(games.path()) / "evil.gd"));
    }
}

// Clearing "racer"'s old files passes over the partial file of a running
// "racer-pro" download; a second creation of one template waits for the
// first to have its archive in place and then reuses it.
TEST_F(TemplateGames, CreationsShareTheCacheWithoutHarm) {
    test::TemplateOrigin slow;
    slow.put("/v1/templates/racer-pro-2.zip", {200, kGame, test::TemplateOrigin::Length::exact, 0, {}, 10});
    slow.put("/v1/templates/racer-3.zip", {200, kGame, test::TemplateOrigin::Length::exact, 0, {}, 10});
    ::setenv("ZEMBROOK_ACCOUNT_SERVER_URL", slow.base_url().c_str(), 1);
    Template pro{"racer-pro", "2", sha256_hex(kGame), "v1/templates/racer-pro-2.zip"};
    auto pro_call = start(pro, "Pro");
    ASSERT_TRUE(slow.wait_until_stalled());
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(cache() / "racer-pro-2.zip.part"); }, std::chrono::seconds(10)));

    ::setenv("ZEMBROOK_ACCOUNT_SERVER_URL", origin.base_url().c_str(), 1);
    auto racer = served("racer", "3", kGame);
    ASSERT_TRUE(codec::Json::parse(create(racer))->find("id"));
    EXPECT_TRUE(fs::exists(cache() / "racer-pro-2.zip.part"));

    projects::request_cancel("racer-pro");
    slow.release();
    EXPECT_EQ(Host::text_of(pro_call), kCancelled);
    EXPECT_EQ(names_in(parent), (std::set<std::string>{"Racer"}));

    // Two creations of one new version: the second asks nothing.
    fs::remove(cache() / "racer-3.zip");
    test::TemplateOrigin held;
    held.put("/v1/templates/racer-3.zip", {200, kGame, test::TemplateOrigin::Length::exact, 0, {}, 10});
    ::setenv("ZEMBROOK_ACCOUNT_SERVER_URL", held.base_url().c_str(), 1);
    auto first = start(racer, "Twin");
    ASSERT_TRUE(held.wait_until_stalled());
    auto second = start(racer, "Twin");
    held.release();
    const auto first_answer = Host::text_of(first);
    const auto second_answer = Host::text_of(second);
    ASSERT_TRUE(codec::Json::parse(first_answer)->find("id")) << first_answer;
    ASSERT_TRUE(codec::Json::parse(second_answer)->find("id")) << second_answer;
    EXPECT_EQ(held.requests(), 1);
    EXPECT_EQ(names_in(parent), (std::set<std::string>{"Racer", "Twin", "Twin 2"}));
}

TEST_F(TemplateGames, RefusesBadRequestsBeforeMakingAnything) {
    cache_put("racer-1.zip", "old");
    cache_put("rally-1.zip", "kept");
    const struct {
        Template request;
        std::string title;
        std::string error;
    } cases[] = {
        {{"racer", "3", std::string(64, 'a'), "v1/templates/racer-3.zip", "3D"}, "Racer", "template_world_kind_invalid"},
        {{"racer", "3", std::string(64, 'a'), "v1/templates/racer-3.zip", "unset"}, "Racer", "template_world_kind_invalid"},
        {{"racer", "1.2", std::string(64, 'a'), "v1/templates/racer-1.2.zip", "2d"}, "Racer", "template_invalid"},
        {{"Racer", "3", std::string(64, 'a'), "v1/templates/racer-3.zip", "2d"}, "Racer", "template_invalid"},
        {{"racer", "3", std::string(64, 'a'), "v1/templates/racer-3.zip", "2d"}, "...", "project_name_invalid"},
        {{"racer", "3", std::string(64, 'a'), "v1/templates/../accounts/x", "2d"}, "Racer", "template_invalid"},
        {{"racer", "3", std::string(64, 'a'), "/v1/other/x.zip", "3d"}, "Racer", "template_invalid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(create(c.request, c.title), "error: \"" + c.error + "\"") << c.request.archive_path;
        EXPECT_TRUE(names_in(parent).empty());
    }
    EXPECT_EQ(origin.requests(), 0);
    // The archive path is checked only after the template's old files went.
    EXPECT_EQ(names_in(cache()), (std::set<std::string>{"rally-1.zip"}));
    EXPECT_EQ(finished(), R"({"code":"template_invalid","outcome":"failed","template":"racer"})");
}

TEST_F(TemplateGames, AChatThatCannotBeWrittenLeavesNoFolder) {
    auto racer = served("racer", "3", kGame);
    cache_put("racer-3.zip", kGame);
    fs::create_directories(host.state().local_db_path() / "in-the-way");
    const auto answer = create(racer);
    EXPECT_TRUE(answer.starts_with("error: ")) << answer;
    EXPECT_TRUE(names_in(parent).empty()) << answer;
}

}  // namespace
}  // namespace zembrook::ipc::testing
