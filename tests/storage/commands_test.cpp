#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "support/env_override.hpp"
#include "support/test_host.hpp"
#include "storage/commands.hpp"
#include "storage/storage_service.hpp"
#include "state/storage_locations.hpp"

namespace zembrook::ipc::testing {
namespace {

[[maybe_unused]] const bool kCommandsInstalled = install_commands({storage_commands()});

namespace fs = std::filesystem;

// The storage commands through the real dispatcher, over a data folder whose
// person's folders live in a temporary home.
class StorageCommands : public ::testing::Test {
protected:
    test::EnvOverride env_;
    void SetUp() override {
        home_ = host.dir() / "home";
        std::filesystem::create_directories(home_ / "Documents");
        env_.set("HOME", home_);
        env_.set("XDG_DATA_HOME", (host.dir() / "xdg-data"));
        env_.set("XDG_CONFIG_HOME", (host.dir() / "xdg-config"));
        env_.set("APPIMAGE", std::nullopt);
        set_storage_support_folder(host.dir().path());
        host.state().service_set.add(std::make_shared<StorageService>(
            storage_context(host.dir().path(), host.state().local_db_path()), [this] { return turn_running_.load(); }));
    }
    std::atomic<bool> turn_running_{false};
    std::string run(const char* command, const std::string& payload) {
        auto call = host.invoke(command, payload);
        EXPECT_TRUE(call.handled) << command;
        return Host::text_of(call);
    }
    Host host;
    fs::path home_;
};

TEST_F(StorageCommands, AnswerTheirRecords) {
    EXPECT_EQ(run("storage_move_progress", "{}"), "null");
    auto overview = run("storage_overview", R"({"sizes":false})");
    EXPECT_TRUE(overview.starts_with(R"({"locations":[{"id":"games","path":")" + (home_ / "Documents/Zembrook").string() +
                                     R"(","bytes":null,"movable":false,"moved":false,"yours":true},{"id":"assetLibrary",)"))
        << overview;
    EXPECT_TRUE(overview.ends_with(R"(],"freeableBytes":null,"moving":null})")) << overview;
    auto sized = run("storage_overview", "{}");
    EXPECT_NE(sized.find(R"("freeableBytes":0,"moving":null})"), std::string::npos) << sized;

    test::write_file(home_ / "Zembrook/Assets/a.png", "png");
    fs::create_directories(host.dir() / "picked");
    EXPECT_EQ(run("storage_move_location", R"({"id":"assetLibrary","folder":")" + (host.dir() / "picked").string() + "\"}"),
              R"({"path":")" + (host.dir() / "picked/Assets").string() + R"(","leftover":null})");
    EXPECT_EQ(test::read_file(host.dir() / "picked/Assets/a.png"), "png");
}

TEST_F(StorageCommands, RefuseWithTheirTexts) {
    EXPECT_EQ(run("storage_move_location", R"({"id":"videos","folder":"/tmp"})"),
              R"(error: "storage_location_unmovable: videos")");
    EXPECT_EQ(run("storage_open_location", R"({"id":"nothing"})"), R"(error: "storage_location_unknown: nothing")");
    turn_running_ = true;
    EXPECT_EQ(run("storage_free_up_space", "{}"),
              R"(error: "storage_free_turn_running: Wait for the turn to finish, then try again.")");
    EXPECT_EQ(run("storage_move_location", R"({"id":"assetLibrary","folder":"/tmp"})"),
              R"(error: "storage_move_turn_running: Wait for the turn to finish, then try again.")");
    turn_running_ = false;
    EXPECT_EQ(run("storage_free_up_space", "{}"), R"({"freedBytes":0,"held":false})");
}

}  // namespace
}  // namespace zembrook::ipc::testing
