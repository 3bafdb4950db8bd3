// The files the program carries into games: the shipped-tree copy, the
// texts and the runtime library stub, the applier's temporary file and the
// setting names of a project.godot text.

#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>

#include "engines/game_side/game_side_texts.hpp"
#include "engines/game_side/shipped_tree.hpp"
#include "engines/project_settings_applier.hpp"
#include "path_policy/root_handle.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(ShippedTree, CopiesOnlyWhatDiffersAndLeavesOutWhatIsNotShipped) {
    test::TempDir dir("zembrook-shipped");
    const fs::path source = dir.path() / "source";
    write_file(source / "plugin.cfg", "[plugin]\n");
    write_file(source / "agent/agent.gd", "extends Node\n");
    write_file(source / "agent/agent.test.gd", "extends Node\n");
    write_file(source / ".DS_Store", "x");
    write_file(source / ".godot/cache", "x");
    fs::create_symlink("/etc/passwd", source / "linked.gd");
    fs::create_directories(dir.path() / "project");
    auto root = open_project_root((dir.path() / "project").string());
    ASSERT_TRUE(root) << root.error();

    EXPECT_EQ(sync_shipped_tree_into_project(source, *root, "addons/x", not_a_test_file).value(), 2u);
    EXPECT_EQ(read_file(dir.path() / "project/addons/x/agent/agent.gd"), "extends Node\n");
    for (std::string_view absent : {"agent/agent.test.gd", ".DS_Store", ".godot", "linked.gd"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "project/addons/x" / absent))) << absent;
    EXPECT_EQ(sync_shipped_tree_into_project(source, *root, "addons/x", not_a_test_file).value(), 0u);

    // A kept file stays; a changed one is written again.
    write_file(dir.path() / "project/addons/x/plugin.cfg", "mine\n");
    write_file(source / "agent/agent.gd", "extends Node2D\n");
    auto keep = [](std::string_view path) { return path == "addons/x/plugin.cfg"; };
    EXPECT_EQ(sync_shipped_tree_into_project(source, *root, "addons/x", not_a_test_file, keep).value(), 1u);
    EXPECT_EQ(read_file(dir.path() / "project/addons/x/plugin.cfg"), "mine\n");
    EXPECT_TRUE(sync_shipped_tree_into_project(dir.path() / "none", *root, "", {}).error().starts_with("rooms_addon_read_failed:"));
}

TEST(GameSideTexts, FingerprintOrderAndTheRuntimeStub) {
    std::vector<std::string> names;
    for (const auto& text : game_side_texts()) {
        names.emplace_back(text.name);
        EXPECT_FALSE(text.bytes.empty()) << text.name;
    }
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "play_shell");
    EXPECT_EQ(names[2], "codec.gd");
    EXPECT_EQ(names[17], "exits.gd");
    EXPECT_EQ(names[18], "settings_applier");
    EXPECT_EQ(names[20], "probe");
    EXPECT_EQ(names[21], "typed_dictionary");
    EXPECT_EQ(names.back(), "builder_native");

    std::string_view library = game_side_text("builder_native");
    ASSERT_GE(library.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, library.data(), sizeof header);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(header.e_ident), 4), "\x7f" "ELF");
    EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    EXPECT_EQ(header.e_type, ET_DYN);
    EXPECT_EQ(header.e_machine, EM_X86_64);
    EXPECT_NE(library.find("zembrook_builder_library_init"), std::string_view::npos);
    EXPECT_TRUE(read_model_script().starts_with("extends MainLoop"));
}

TEST(ProjectSettingsApplier, TemporaryScriptIsPrivateAndGoesWithItsHandle) {
    test::TempDir dir("zembrook-applier");
    fs::path path;
    {
        auto file = create_project_settings_applier_in(dir.path());
        ASSERT_TRUE(file) << file.error();
        path = file->path();
        EXPECT_TRUE(path.filename().string().starts_with("zembrook-apply-project-settings-"));
        EXPECT_EQ(path.extension(), ".gd");
        struct ::stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(read_file(path), game_side_text("settings_applier"));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(create_project_settings_applier_in(dir.path() / "missing").error().starts_with(
        "project_settings_applier_create_failed:"));
}

TEST(ProjectSettingsApplier, SettingNamesAndInputActionRequests) {
    EXPECT_EQ(list_project_setting_names("; comment\nconfig_version=5\n\n[application]\nconfig/name=\"x\"\r\n"
                                         "[input]\njump={\n\"deadzone\": 0.5,\n\"events\": []\n}\n  indented=1\n"
                                         "[autoload]\nStagePlayShell=\"*res://s.gd\"\n"),
              (std::vector<std::string>{"config_version", "application/config/name", "input/jump", "autoload/StagePlayShell"}));

    auto parse = [](std::string_view text) { return *codec::Json::parse(text); };
    struct Case {
        std::string_view arguments;
        std::string_view answer;
    };
    const std::vector<std::string> owned = {"input/zembrook_pause"};
    const Case cases[] = {
        {R"({"name":"jump","events":["Space"],"deadzone":0.3,"other":1})",
         R"({"inputAction":{"deadzone":0.3,"events":["Space"],"name":"jump"}})"},
        {R"({"name":" jump ","remove":true})", R"({"inputAction":{"name":" jump ","remove":true}})"},
        {R"({"name":"  "})", "bad_request: Pass name, such as \"jump\"."},
        {R"({"events":[]})", "bad_request: Pass name, such as \"jump\"."},
        {R"({"name":"zembrook_pause"})", "owned_by_zembrook: input/zembrook_pause is Zembrook's own, so nothing was changed."},
    };
    for (const auto& c : cases) {
        auto r = input_action_request(parse(c.arguments), owned);
        EXPECT_EQ(r ? r->dump() : r.error(), c.answer) << c.arguments;
    }
}

}  // namespace
}  // namespace zembrook::engines
