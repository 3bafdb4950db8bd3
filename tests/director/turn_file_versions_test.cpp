// The `turn_file_versions` command through the command surface, over a data
// folder holding a turn-undo store, and the writing of its answer.

#include <gtest/gtest.h>

#include "base/hashing.hpp"
#include "codec/record.hpp"
#include "director/commands.hpp"
#include "director/turn_file_versions.hpp"
#include "support/test_host.hpp"

namespace zembrook {
namespace {

using ipc::testing::Host;

[[maybe_unused]] const bool kCommandsInstalled = ipc::testing::install_commands({director_commands()});

TEST(TurnFileVersions, TheCommandAnswersTheTextsOrTheStoresError) {
    Host host;
    const std::string before = "var speed = 1\n", after = "var speed = 2\n";
    auto store = host.dir().path() / "turn-undo" / turn_undo_key("chat-1");
    for (const auto& text : {before, after}) test::write_file(store / "blobs" / sha256_hex(text), text);
    codec::FileVersion b{sha256_hex(before), before.size(), 1, true}, a{sha256_hex(after), after.size(), 2, true};
    codec::FileVersion gone{std::string(64, 'f'), 5, 3, false};
    test::write_file(store / "turns" / (turn_undo_key("turn-9") + ".json"),
                     R"({"schema":"zembrook.turnUndo.v1","turn":"turn-9","takenAtUnixMs":1,"changes":[)" +
                         codec::write(codec::Change{"player.gd", b, a, std::nullopt, {}, {}}) + "," +
                         codec::write(codec::Change{"level.tscn", gone, a, std::nullopt, {}, {}}) + "]}");
    struct Case {
        std::string payload, answer;
    };
    const Case cases[] = {
        {R"({"chatId":"chat-1","turn":"turn-9","path":"player.gd"})",
         R"({"before":"var speed = 1\n","after":"var speed = 2\n"})"},
        {R"({"chatId":"chat-1","turn":"turn-9","path":"level.tscn"})",
         R"({"before":null,"after":null,"unreadable":["notKept"]})"},
        {R"({"chatId":"chat-1","turn":"turn-9","path":"other.gd"})", R"(error: "turn_file_not_changed")"},
        {R"({"chatId":"chat-2","turn":"turn-9","path":"player.gd"})", R"(error: "turn_files_not_recorded")"},
        {R"({"chatId":"chat-1","turn":"turn-9"})",
         R"(error: "invalid args `path` for command `turn_file_versions`: command turn_file_versions missing required key path")"},
    };
    for (const auto& c : cases) {
        auto call = host.invoke("turn_file_versions", c.payload);
        ASSERT_TRUE(call.handled);
        EXPECT_EQ(Host::text_of(call), c.answer) << c.payload;
    }
}

TEST(TurnFileVersions, AnAnswerThatCannotBeWrittenSaysSo) {
    auto written = write_turn_file_versions({std::nullopt, std::string("caf\xC3"), std::nullopt});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "turn_file_versions_failed:a version is not UTF-8");
    auto plain = write_turn_file_versions({"a", std::nullopt, std::nullopt});
    ASSERT_TRUE(plain);
    EXPECT_EQ(codec::write(*plain), R"({"before":"a","after":null})");
}

}  // namespace
}  // namespace zembrook
