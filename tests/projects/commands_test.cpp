#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "director/stage_host.hpp"
#include "projects/archive_download.hpp"
#include "projects/commands.hpp"
#include "stage-host/recording_stage_host.hpp"
#include "support/test_host.hpp"
#include "support/temp_dir.hpp"
#include "template-origin/template_origin.hpp"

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

// The catalogue from a stand-in of the cloud service named by the address
// override, as the program reaches it.
class TemplateCatalogue : public ProjectsCommands {
protected:
    void SetUp() override {
        ProjectsCommands::SetUp();
        ::setenv("ZEMBROOK_ACCOUNT_SERVER_URL", (service_.base_url() + "/").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZEMBROOK_ACCOUNT_SERVER_URL");
        ProjectsCommands::TearDown();
    }
    test::TemplateOrigin service_;
};

TEST_F(TemplateCatalogue, HandsOnTheReplyWithThumbnailAddresses) {
    service_.put("/v1/templates", {200, R"({"templates":[{"id":"racer","thumbnailPath":"/thumbs/racer.png"},)"
                                        R"({"id":"maze","thumbnailPath":7},"odd"],"next":null})"});
    EXPECT_EQ(answer("templates_list"),
              R"({"next":null,"templates":[{"id":"racer","thumbnailPath":"/thumbs/racer.png","thumbnailUrl":")" +
                  service_.base_url() + R"(/thumbs/racer.png"},{"id":"maze","thumbnailPath":7},"odd"]})");
    EXPECT_EQ(service_.last_header("authorization"), "");
}

TEST_F(TemplateCatalogue, AnswersTheServicesErrorOrItsOwn) {
    struct Case {
        test::TemplateOrigin::Answer reply;
        std::string error;
    };
    const Case cases[] = {
        {{503, R"({"error":"maintenance"})"}, "maintenance: The template list did not load."},
        {{500, R"({"error":5,"message":"Down for now."})"}, "templates_failed: Down for now."},
        {{200, "<html>"}, "templates_unreadable: The template list did not read ("},
        {{200, std::string(5u << 20, ' ')}, "templates_unreadable: The template list did not read (the reply is longer"},
    };
    for (const auto& c : cases) {
        service_.put("/v1/templates", c.reply);
        std::string got = answer("templates_list");
        EXPECT_TRUE(got.starts_with("error: \"" + c.error)) << got;
    }
    ::setenv("ZEMBROOK_ACCOUNT_SERVER_URL", "http://127.0.0.1:1", 1);
    EXPECT_EQ(answer("templates_list"),
              "error: \"templates_unreachable: Could not reach Zembrook (Couldn't connect to server).\"");
}

TEST_F(ProjectsCommands, CancellingADownloadOnlyRecordsTheRequest) {
    EXPECT_EQ(answer("template_download_cancel", R"({"id":"racer"})"), "null");
    EXPECT_EQ(answer("template_download_cancel", R"({"id":""})"), "null");
    EXPECT_TRUE(projects::take_cancel("racer"));
    EXPECT_TRUE(projects::take_cancel(""));
}

}  // namespace
}  // namespace zembrook::ipc::testing
