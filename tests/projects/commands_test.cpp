#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "director/stage_host.hpp"
#include "projects/commands.hpp"
#include "stage-host/recording_stage_host.hpp"
#include "support/test_host.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::ipc::testing {
namespace {

[[maybe_unused]] const bool kCommandsInstalled = install_commands({projects_commands()});

namespace fs = std::filesystem;

// A home folder whose Godot list names one project.
class ProjectsCommands : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        saved_home_ = home ? std::optional<std::string>(home) : std::nullopt;
        ::setenv("HOME", files_.str().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        game_ = project("game", "Game", 2000);
        test::write_file(files_.path() / ".local/share/godot/projects.cfg", "[" + game_ + "]\n");
    }
    void TearDown() override {
        if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
        else ::unsetenv("HOME");
    }
    std::string project(const std::string& folder, const std::string& name, time_t seconds) {
        fs::path path = files_.path() / folder;
        test::write_file(path / "project.godot", "[application]\nconfig/name=\"" + name + "\"\n");
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, (path / "project.godot").c_str(), times, 0);
        return path.string();
    }
    std::string answer(const std::string& command, const std::string& payload = "{}") {
        auto call = host_.invoke(command, payload);
        EXPECT_TRUE(call.handled) << command;
        return Host::text_of(call);
    }

    test::TempDir files_{"zembrook-projects"};
    Host host_;
    std::string game_;
    std::optional<std::string> saved_home_;
};

TEST_F(ProjectsCommands, RecentProjectsReadTheUsersList) {
    EXPECT_EQ(answer("godot_recent_projects"),
              R"([{"folderPath":")" + game_ + R"(","name":"Game","favorite":false,"lastEditedMs":2000000}])");
    ::unsetenv("HOME");
    EXPECT_EQ(answer("godot_recent_projects"), "[]");
}

TEST_F(ProjectsCommands, ProjectCardsAnswerTheCardOrNull) {
    EXPECT_EQ(answer("read_project_card", R"({"folderPath":"  )" + game_ + R"( "})"),
              R"({"name":"Game","icon":null,"engineSeries":null,"lastEditedMs":2000000})");
    EXPECT_EQ(answer("read_project_card", R"({"folderPath":"   "})"), "null");
    EXPECT_EQ(answer("read_project_card", R"({"folderPath":")" + files_.str() + R"(/missing"})"), "null");
    EXPECT_EQ(answer("read_project_card", "{}"),
              "error: \"invalid args `folderPath` for command `read_project_card`: command read_project_card "
              "missing required key folderPath\"");
}

// A recorded world kind reaches a running external stage; a refused one does not.
TEST_F(ProjectsCommands, ARecordedWorldKindIsFollowedByARunningStage) {
    auto slot = std::make_shared<director::ExternalStageSlot>("/res");
    auto stage = std::make_shared<test::RecordingStageHost>();
    slot->put(stage);
    host_.state().service_set.add(slot);

    EXPECT_EQ(answer("record_project_world_kind", R"({"folderPath":")" + game_ + R"(","worldKind":"3D"})"),
              "error: \"project_world_kind_unrecognised\"");
    EXPECT_EQ(answer("record_project_world_kind", R"({"folderPath":")" + game_ + R"(","worldKind":"2d"})"), R"("2d")");
    auto calls = stage->wait_for_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "world_kind");
    const auto& state = host_.state();
    EXPECT_EQ(calls[0].paths, (std::vector<fs::path>{"/res", state.data_folder(), state.local_db_path()}));
}

}  // namespace
}  // namespace zembrook::ipc::testing
