// Reply and shared records: member order, nulls, and members left out.

#include "codec/command_replies.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zembrook::codec {
namespace {

TEST(CommandReplies, MembersInOrderWithNullsAndOmissions) {
    EXPECT_EQ(write(RepositoryOpenReply{"/g", true, std::nullopt, std::nullopt}), R"({"folderPath":"/g","alreadyHere":true})");
    EXPECT_EQ(write(RepositoryOpenReply{"/g", false, "sub", "/h"}),
              R"({"folderPath":"/g","alreadyHere":false,"submodulesFailed":"sub","folderFallback":"/h"})");
    EXPECT_EQ(write(ItchioPushReply{12, std::numeric_limits<double>::infinity()}), R"({"bytes":12,"seconds":null})");
    EXPECT_EQ(write(ItchioGameReply{std::nullopt, "1.0"}), R"({"page":null,"version":"1.0"})");
    EXPECT_EQ(write(BrowserHostReply{}), R"({"browser":false})");
    EXPECT_EQ(write(std::vector<ConflictFileEntry>{}), "[]");
    EXPECT_EQ(write(CommitReply{"abc", {"a.gd"}}), R"({"short":"abc","unsaved":["a.gd"]})");
    EXPECT_EQ(write(NewGamesFolderChoice{"/d/Zembrook", false}), R"({"folder":"/d/Zembrook","chosen":false})");
    EXPECT_EQ(write(SetAsideNotice{"scene", std::nullopt, "renamed", "2024-01-01T00:00:00Z"}),
              R"({"kind":"scene","code":"renamed","at":"2024-01-01T00:00:00Z"})");
    EXPECT_EQ(write(SetAsideNotice{"scene", "tscn", "renamed", "t"}),
              R"({"kind":"scene","family":"tscn","code":"renamed","at":"t"})");
}

TEST(CommandReplies, ComputerFactsAndProbeFacts) {
    ComputerFacts facts;
    facts.platform = "linux";
    facts.read_at_ms = 5;
    facts.runtime.state = "absent";
    facts.godot.basis = "none";
    EXPECT_EQ(write(facts),
              R"({"platform":"linux","readAtMs":5,"gpus":[],"memory":null,"drives":[],"mostFreeDrive":null,)"
              R"("runtime":{"state":"absent","detail":null,"devices":[]},"windows":null,)"
              R"("godot":{"bytes":null,"basis":"none","projectName":null,"measuredAtMs":null,"largestBytes":null,"projects":[]}})");
    ComputerGpu gpu;
    gpu.id = "g";
    EXPECT_NE(write(gpu).find(R"("vulkanDriver":null)"), std::string::npos);

    GameFolderProbeFacts probe{true, "/g", std::nullopt, std::nullopt, true, std::nullopt};
    EXPECT_EQ(write(probe), R"({"gameFolderWritable":true,"gameFolderWriteFolder":"/g","gameFolderUnderDocuments":true})");
    probe = {false, "/g", "denied", "busy", false, "on"};
    EXPECT_EQ(write(probe),
              R"({"gameFolderWritable":false,"gameFolderWriteFolder":"/g","gameFolderWriteError":"denied",)"
              R"("gameFolderProbeRemoveError":"busy","gameFolderUnderDocuments":false,"controlledFolderAccess":"on"})");
    const Json properties = game_folder_probe_properties(probe);
    ASSERT_NE(properties.find("gameFolderWriteError"), nullptr);
    EXPECT_EQ(*properties.find("gameFolderWriteError")->as_string(), "denied");
}

}  // namespace
}  // namespace zembrook::codec
