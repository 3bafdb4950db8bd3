// The engine's API as agents query it: member entries and signatures, the
// index's find and describe over a dump fixture, and the dump with its two
// caches against the stand-in Godot.

#include "engines/api_index.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "engines/api_entries.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using test::EngineFixture;

Json parse(std::string_view text) {
    auto parsed = Json::parse(text);
    if (!parsed) throw std::runtime_error(parsed.error());
    return *parsed;
}

TEST(ApiEntries, ArgumentsAndSignatures) {
    struct Case {
        std::string_view member;
        bool with_return;
        std::string_view signature;
    };
    const Case cases[] = {
        {R"({"name":"move","is_static":true,"arguments":[{"name":"delta","type":"float"},{"name":"speed","type":"float","default_value":"2.0"}],"return_value":{"type":"bool"}})",
         true, "static move(delta: float, speed: float = 2.0) -> bool"},
        {R"({"name":"emit","is_vararg":true})", true, "emit(...) -> void"},
        {R"({"name":"call","is_vararg":true,"arguments":[{"name":"m","type":"StringName"}]})", false, "call(m: StringName, ...)"},
        // The vararg mark closes the list, not the first ")" of a default.
        {R"j({"name":"look","is_vararg":true,"arguments":[{"name":"p","type":"Vector2","default_value":"Vector2(0, 0)"}]})j",
         false, "look(p: Vector2 = Vector2(0, 0), ...)"},
        {R"({"arguments":[{}],"is_static":"true"})", true, "?(?: Variant) -> void"},
        {R"({"name":"f","arguments":[{"name":"a","type":"int","default_value":1},{"name":"b","type":"int","default_value":""}]})",
         false, "f(a: int, b: int = )"},
    };
    for (const auto& c : cases) EXPECT_EQ(engine_member_signature(parse(c.member), c.with_return), c.signature) << c.member;
}

TEST(ApiEntries, KeepsVirtualMethodsOnlyWithAnUnderscore) {
    Json methods = parse(R"([
        {"name":"_ready","is_virtual":true},
        {"name":"ready_hook","is_virtual":true},
        {"is_virtual":true},
        {"name":"plain","is_virtual":false},
        {"name":"_private"},
        {"name":"stringly","is_virtual":"true"},
        {"name":7}
    ])");
    auto kept = method_entries(*methods.as_array());
    std::vector<std::string> names;
    for (const auto& entry : kept) names.push_back(entry.find("name")->dump());
    EXPECT_EQ(names, (std::vector<std::string>{"\"_ready\"", "\"plain\"", "\"_private\"", "\"stringly\"", "7"}));
    EXPECT_EQ(kept[0].dump(), R"({"kind":"method","name":"_ready","signature":"_ready() -> void"})");

    EXPECT_EQ(property_entry(parse(R"({"name":"x"})")).dump(),
              R"({"getter":null,"kind":"property","name":"x","setter":null,"type":null})");
    EXPECT_EQ(enum_entry(parse(R"({"name":"E","values":[{"name":"A","value":1},{"value":2},{"name":"A","value":3},{"name":"B"}]})")).dump(),
              R"({"kind":"enum","name":"E","values":{"A":3,"B":null}})");
    EXPECT_EQ(enum_entry(parse(R"({"name":"E","values":{"A":1}})")).dump(), R"({"kind":"enum","name":"E","values":{}})");
}

class ApiIndexQueries : public ::testing::Test {
protected:
    Json index = build_engine_api_index(parse(test::read_file(ZEMBROOK_API_FIXTURE)), "4.7.2");
};

TEST_F(ApiIndexQueries, FindRanksClassesBeforeMembers) {
    auto found = find_in_engine_api_index(index, parse(R"({"query":"  NODE "})"));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->find("query")->dump(), "\"NODE\"");
    // The exact class first, then classes holding the word (in name
    // order), then members named exactly so, then members holding it.
    EXPECT_EQ(found->find("matches")->dump(),
              R"([{"class":"Node","kind":"engine"},{"class":"AnimationNode","kind":"engine"},{"class":"Node2D","kind":"engine"},)"
              R"({"class":"AnimationNode","kind":"property","member":"node"},{"class":"Node","kind":"method","member":"get_node"}])");
    EXPECT_EQ(found->find("total")->dump(), "5");
    EXPECT_EQ(found->find("fromDisk")->dump(), "true");

    auto editor = find_in_engine_api_index(index, parse(R"({"query":"editorplugin"})"));
    EXPECT_EQ(editor->find("matches")->dump(), R"([{"class":"EditorPlugin","kind":"editor"}])");
    // No virtual method is ever found.
    EXPECT_EQ(find_in_engine_api_index(index, parse(R"({"query":"ready_hook"})"))->find("total")->dump(), "0");
    for (std::string_view short_query : {R"({"query":"n"})", R"({"query":" n "})", R"({"query":5})"})
        EXPECT_EQ(find_in_engine_api_index(index, parse(short_query)).error(),
                  "bad_request: query needs two characters or more.")
            << short_query;
}

TEST_F(ApiIndexQueries, DescribeWalksAncestors) {
    struct Case {
        std::string_view params;
        std::string_view member;  // the answer's "member", or the error
        std::string_view from;
    };
    const Case cases[] = {
        {R"({"name":"Node2D","member":"position"})", R"({"getter":"get_position","kind":"property","name":"position","setter":"set_position","type":"Vector2"})", "null"},
        {R"({"name":"Node2D","member":"get_node"})", R"({"kind":"method","name":"get_node","signature":"get_node(path: NodePath) -> Node"})", "\"Node\""},
        {R"({"name":"Node2D","member":" NOTIFICATION_POSTINITIALIZE "})", R"({"kind":"constant","name":"NOTIFICATION_POSTINITIALIZE","value":0})", "\"Object\""},
        {R"({"name":"Node2D","member":"look_at"})", R"j({"kind":"method","name":"look_at","signature":"look_at(point: Vector2 = Vector2(0, 0), ...) -> void"})j", "null"},
        {R"({"name":"Node2D","member":"fly"})", "not_found: Node2D has no member named fly in Godot 4.7.2, on it or a class it extends.", ""},
        {R"({"name":"node2d"})", "not_found: Godot 4.7.2 has no class named node2d. zembrook_class {\"query\": \"node2d\"} searches the names.", ""},
    };
    for (const auto& c : cases) {
        auto described = describe_in_engine_api_index(index, parse(c.params));
        if (c.from.empty()) {
            EXPECT_EQ(described ? described->dump() : described.error(), c.member) << c.params;
            continue;
        }
        ASSERT_TRUE(described) << c.params << ": " << described.error();
        EXPECT_EQ(described->find("member")->dump(), c.member) << c.params;
        EXPECT_EQ(described->find("member_from")->dump(), c.from) << c.params;
        EXPECT_EQ(described->find("inherits")->dump(), R"(["Node","Object"])") << c.params;
    }
    auto whole = describe_in_engine_api_index(index, parse(R"({"name":"Node2D","member":""})"));
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->find("member"), nullptr);
    EXPECT_EQ(whole->find("methods")->dump(),
              R"j([{"kind":"method","name":"move","signature":"static move(delta: float, offset: Vector2 = Vector2(0, 0)) -> bool"},)j"
              R"j({"kind":"method","name":"look_at","signature":"look_at(point: Vector2 = Vector2(0, 0), ...) -> void"}])j");
    EXPECT_EQ(whole->find("docs")->dump(),
              "\"A 2D game object. https://docs.godotengine.org/en/4.7/classes/class_node2d.html\"");
    auto bare = describe_in_engine_api_index(index, parse(R"({"name":"EditorPlugin"})"));
    EXPECT_EQ(bare->find("docs")->dump(), "\"https://docs.godotengine.org/en/4.7/classes/class_editorplugin.html\"");
    EXPECT_EQ(bare->find("kind")->dump(), "\"editor\"");
    // A chain ends at the first ancestor the index does not have.
    EXPECT_EQ(describe_in_engine_api_index(index, parse(R"({"name":"AnimationNode"})"))->find("inherits")->dump(),
              R"(["Resource"])");
}

TEST(ApiIndexCaches, DumpsOnceThenAnswersFromMemoryAndDisk) {
    EngineFixture f;
    f.godot.behave(std::string("extension_api_file=") + ZEMBROOK_API_FIXTURE + "\n");
    const Json find = parse(R"({"query":"node2d"})");

    auto first = answer_engine_class_request(f.engine(), f.folders(), "editor.class.find", find);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->find("total")->dump(), "1");
    auto calls = f.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mode, "api_dump");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--headless", "--dump-extension-api-with-docs"}));
    // The engine's profile is private to the dump's own folder, which goes
    // once the document is read.
    const std::string profile = calls[0].env_value("HOME");
    EXPECT_EQ(fs::path(profile).filename(), "profile");
    EXPECT_EQ(fs::path(calls[0].cwd), fs::path(profile).parent_path());
    EXPECT_EQ(calls[0].env_value("APPDATA"), profile + "/Roaming");
    EXPECT_EQ(calls[0].env_value("LOCALAPPDATA"), profile + "/Local");
    EXPECT_FALSE(fs::exists(calls[0].cwd));

    const fs::path stored = f.data() / "engine-probe" /
                            (*engines::hash_engine_executable(f.godot.exe()) + "-classes.json");
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_EQ((fs::status(stored).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);

    // The same file again: the memo answers.
    ASSERT_TRUE(answer_engine_class_request(f.engine(), f.folders(), "editor.class.describe", parse(R"({"name":"Node"})")));
    EXPECT_EQ(f.calls().size(), 1u);

    // Touched (new time, same bytes): a new memo entry from the stored index.
    fs::last_write_time(f.godot.exe(), fs::last_write_time(f.godot.exe()) + std::chrono::seconds(5));
    auto touched = f.engine();
    ASSERT_TRUE(answer_engine_class_request(touched, f.folders(), "editor.class.find", find));
    EXPECT_EQ(f.calls().size(), 1u);

    // A corrupt stored index is made again from a new dump.
    test::write_file(stored, "{\"godot\":");
    fs::last_write_time(f.godot.exe(), fs::last_write_time(f.godot.exe()) + std::chrono::seconds(5));
    auto again = answer_engine_class_request(f.engine(), f.folders(), "editor.class.find", find);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(f.calls().size(), 2u);
    EXPECT_TRUE(Json::parse(test::read_file(stored)));
}

TEST(ApiIndexCaches, RefusesWhatItCannotAnswer) {
    EngineFixture f;
    auto godot3 = answer_engine_class_request(f.engine("3.6", 3, 6), f.folders(), "editor.class.find",
                                              parse(R"({"query":"node"})"));
    EXPECT_EQ(godot3.error(), "engine_api_unavailable: Godot 3.6 has no API dump; its class reference is not answered here.");
    EXPECT_EQ(answer_engine_class_request(f.engine(), {}, "editor.class.find", parse(R"({"query":"node"})")).error(),
              "engine_api_unavailable: the app's data folder is not known yet.");
    EXPECT_TRUE(f.calls().empty());

    // The document decides, not the exit status; a second value after it
    // is refused.
    struct Case {
        std::string behaviour;
        std::string error;
    };
    const Case cases[] = {
        {"extension_api={\"classes\":[]} trailing\n", "engine_api_unreadable:"},
        {"extension_api={\"classes\":[]}\\n\\n\nexit=3\n", ""},
    };
    for (const auto& c : cases) {
        f.godot.behave(c.behaviour);
        test::TempDir work("zembrook-api-dump");
        auto dump = run_engine_api_dump(f.godot.engine(), work.path() / "new" / "folder");
        if (c.error.empty()) EXPECT_TRUE(dump) << dump.error();
        else EXPECT_TRUE(!dump && dump.error().starts_with(c.error)) << (dump ? dump->dump() : dump.error());
    }
}

}  // namespace
}  // namespace zembrook::engines
