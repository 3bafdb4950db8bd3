// Records the program only writes to the page, and the records of features
// without an area of their own yet: keys in order, absent values left out or
// null as each says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/account_answers.hpp"
#include "codec/page_answers.hpp"
#include "codec/tool_filters.hpp"
#include "codec/turn_answers.hpp"

namespace zembrook {
namespace {

using codec::Json;

TEST(AnswerWriters, EachRecordKeepsItsKeysAndItsRuleForEmptyValues) {
    struct Case {
        std::string got;
        std::string want;
    };
    const Case cases[] = {
        {codec::write(codec::VersionControlProgress{"version_control_pull", "Receiving objects", 100, "12/12"}),
         R"({"operation":"version_control_pull","phase":"Receiving objects","percent":100,"detail":"12/12"})"},
        {codec::write(std::optional<codec::OpenProjectLink>()), "null"},
        {codec::write(codec::OpenProjectLink{"https://zembrook.com/p/1"}), R"({"src":"https://zembrook.com/p/1","creator":null})"},
        {codec::write(std::vector<codec::ItchioGame>{{42, "Moon", "https://a.itch.io/moon", "game", true}}),
         R"([{"id":42,"title":"Moon","url":"https://a.itch.io/moon","classification":"game","published":true}])"},
        {codec::write(std::vector<codec::ItchioGame>{}), "[]"},
        {codec::write(codec::EditorCloseAnswer{true}), R"({"closed":true})"},
        {codec::write(codec::EditorCloseAnswer{false, "unsaved", {"main", ""}}),
         R"({"closed":false,"reason":"unsaved","unsaved":["main",""]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(VersionControlAnswers, StatusHistoryAndSubmodules) {
    using namespace codec;
    EXPECT_EQ(write(VersionControlStatus{0, 0, 0, std::nullopt}), R"({"changes":0,"ahead":0,"behind":0})");
    EXPECT_EQ(write(VersionControlStatus{3, 1, 2, "main"}), R"({"changes":3,"ahead":1,"behind":2,"branch":"main"})");
    EXPECT_EQ(write(std::vector<VersionControlCommit>{{"abc123", "abc", "Ana", -5, "Fix"}}),
              R"([{"sha":"abc123","short":"abc","author":"Ana","at":-5,"subject":"Fix"}])");
    EXPECT_EQ(write(submodule_status("addons/x", "c1", false, {SubmoduleChange::new_commits})),
              R"({"path":"addons/x","commit":"c1","state":"uninitialized"})");
    EXPECT_EQ(write(submodule_status("addons/x", "c1", true,
                                     {SubmoduleChange::untracked_content, SubmoduleChange::new_commits,
                                      SubmoduleChange::untracked_content})),
              R"({"path":"addons/x","commit":"c1","state":"modified","changed":["new commits","untracked content"]})");
    EXPECT_EQ(write(submodule_status("addons/x", "c1", true, {})), R"({"path":"addons/x","commit":"c1","state":"clean"})");
}

TEST(VersionControlAnswers, RemotesTellTheirHostAndGitHubRepository) {
    struct Case {
        std::string url;
        std::string want;
    };
    const Case cases[] = {
        {"git@github.com:Octo/Game.git",
         R"({"name":"origin","url":"git@github.com:Octo/Game.git","host":"github.com","owner":"Octo","repository":"Game",)"
         R"("htmlUrl":"https://github.com/Octo/Game"})"},
        {"https://user@www.github.com:443/octo/game",
         R"({"name":"origin","url":"https://user@www.github.com:443/octo/game","host":"www.github.com","owner":"octo",)"
         R"("repository":"game","htmlUrl":"https://github.com/octo/game"})"},
        {"https://gitlab.com/octo/game.git", R"({"name":"origin","url":"https://gitlab.com/octo/game.git","host":"gitlab.com"})"},
        {"https://github.com/octo/game/tree", R"({"name":"origin","url":"https://github.com/octo/game/tree","host":"github.com"})"},
        {"file:///srv/game.git", R"({"name":"origin","url":"file:///srv/game.git"})"},
        {"/srv/game.git", R"({"name":"origin","url":"/srv/game.git"})"},
        {"../a:b", R"({"name":"origin","url":"../a:b"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(codec::write(codec::git_remote_of("origin", c.url)), c.want) << c.url;
}

TEST(VersionControlAnswers, ConflictSidesCarryTextPicturesOrOnlyTheirSize) {
    using codec::conflict_side_of;
    auto side = [](std::string_view path, std::optional<std::string> content) {
        return codec::write(conflict_side_of(path, content));
    };
    EXPECT_EQ(side("a.gd", std::nullopt), R"({"present":false,"bytes":0})");
    EXPECT_EQ(side("a.gd", "extends Node\n"), R"({"present":true,"bytes":13,"text":"extends Node\n"})");
    EXPECT_EQ(side("icon.PNG", std::string("\x89PNG", 4)), R"({"present":true,"bytes":4,"image":"data:image/png;base64,iVBORw=="})");
    EXPECT_EQ(side("big.png", std::string(9 * 1024 * 1024, 'x')), R"({"present":true,"bytes":9437184})");
    EXPECT_EQ(side("big.txt", std::string(600 * 1024, 'x')), R"({"present":true,"bytes":614400})");
    std::string zero_inside(8001, 'x');
    zero_inside[7999] = '\0';
    EXPECT_EQ(side("z.txt", zero_inside), R"({"present":true,"bytes":8001})");
    std::string zero_after = std::string(8000, 'x') + '\0';
    EXPECT_EQ(codec::conflict_side_of("z.txt", zero_after).text, zero_after);
    EXPECT_EQ(side("bad.txt", "\xff"), R"({"present":true,"bytes":1})");
}

TEST(PageAnswers, UnloadedNativeReadsAndWritesItsLibrary) {
    struct Case {
        std::string in;
        std::string out;  // the value written back, or "error: " and the reader's text
    };
    const Case cases[] = {
        {R"({"extension":"res://addons/x/x"})", R"({"extension":"res://addons/x/x","library":null})"},
        {R"({"extension":"e","library":"bin/x.dll","other":[1]})", R"({"extension":"e","library":"bin/x.dll"})"},
        {R"(["e",null])", R"({"extension":"e","library":null})"},
        {R"(["e"])", "error: invalid length 1, expected struct UnloadedNative with 2 elements at line 1 column 5"},
        {R"({"library":"l"})", "error: missing field `extension` at line 1 column 15"},
        {R"({"extension":"e","extension":"f"})", "error: duplicate field `extension` at line 1 column 28"},
    };
    for (const auto& c : cases) {
        auto r = codec::read<codec::UnloadedNative>(c.in);
        EXPECT_EQ(r ? codec::to_json(*r).dump() : "error: " + r.error(), c.out) << c.in;
    }
}

TEST(PluginEntries, OnlyThoseWaitingToBeSwitchedOnStay) {
    std::vector<Json> entries;
    for (const char* text : {R"({"id":1,"switchOnPending":true})", R"({"id":2,"switchOnPending":false})", R"({"id":3})",
                             R"({"id":4,"switchOnPending":"true"})", R"({"id":5,"switchOnPending":null})", "[true]",
                             R"({"id":6,"switchOnPending":1})", R"({"id":7,"switchOnPending":true})"})
        entries.push_back(*Json::parse(text));
    codec::keep_switch_on_pending(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("id")->as_u64(), 1u);
    EXPECT_EQ(entries[1].find("id")->as_u64(), 7u);
}

}  // namespace
}  // namespace zembrook
