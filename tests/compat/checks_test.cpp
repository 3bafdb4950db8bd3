// The checks that read only parsed text and the file index.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "compat/app_managed.hpp"
#include "compat/autoloads.hpp"
#include "compat/csharp.hpp"
#include "compat/engine_series.hpp"
#include "compat/findings.hpp"
#include "compat/gdextension.hpp"
#include "compat/renderer.hpp"

namespace zembrook::compat {
namespace {

using S = FindingSeverity;

struct Expected {
    std::string id;
    S severity;
    std::string detail;  // empty: not compared
};

void expect_findings(const Findings& got, const std::vector<Expected>& want, const std::string& context) {
    ASSERT_EQ(got.size(), want.size()) << context;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].id, want[i].id) << context;
        EXPECT_EQ(got[i].severity, want[i].severity) << context << " " << got[i].id;
        if (!want[i].detail.empty()) { EXPECT_EQ(got[i].detail, want[i].detail) << context; }
    }
}

TEST(CompatFindings, WriteKeysInOrderAndLeaveOutEmptyRowDetailAndSkipLines) {
    CompatibilityFinding plain = blocking_finding("engine.series", "engine", "T", "D");
    plain.skipLines = {"never written"};
    EXPECT_EQ(codec::write(plain),
              R"({"id":"engine.series","category":"engine","severity":"blocking","title":"T","detail":"D"})");
    CompatibilityFinding row = advisory_finding("a", "autoload", "T", "D");
    row.rowSafeDetail = "owner=other";
    EXPECT_EQ(codec::write(row),
              R"({"id":"a","category":"autoload","severity":"advisory","title":"T","detail":"D","rowSafeDetail":"owner=other"})");
    EXPECT_LT(S::advisory, S::inspect_only);
    EXPECT_LT(S::inspect_only, S::blocking);
}

TEST(CompatEngineSeries, ComparesFormatAndSeriesWithTheEngine) {
    const ProjectEngineVersion builtin = default_project_engine_version();
    const ProjectEngineVersion chosen45{"4.5", "4.5.1", 4, 5, 1, true};
    const ProjectEngineVersion chosen47{"4.7", "4.7.0", 4, 7, 0, true};
    const ProjectEngineVersion godot3{"3.6", "3.6.0", 3, 6, 0, true};
    auto features = [](std::string list) {
        return "config_version=5\n[application]\nconfig/features=PackedStringArray(" + list + ")\n";
    };
    const struct {
        std::string text;
        ProjectEngineVersion engine;
        std::vector<Expected> want;
    } cases[] = {
        {features(R"("4.7", "Forward Plus")"), builtin,
         {{"engine.series", S::supported, "Project targets Godot 4.7, which Godot 4.7.2 plays."}}},
        {features(R"("4.7", "Forward Plus")"), chosen45,
         {{"engine.series", S::inspect_only,
           "config/features declares Godot 4.7; Zembrook runs games on Godot 4.5.1."}}},
        {features(R"("4.6")"), builtin, {{"engine.series", S::supported, ""}}},
        {features(R"("4.6")"), chosen47, {{"engine.series", S::inspect_only, ""}}},
        {features(R"("4.4")"), builtin, {{"engine.series", S::inspect_only, ""}}},
        {features(R"("5.0")"), builtin,
         {{"engine.series", S::blocking, "Project targets Godot 5.0; Godot 4.7.2 cannot run it."}}},
        {features(R"("4.3", "4.4")"), builtin,
         {{"engine.series_contradictory", S::advisory,
           "project.godot's config/features names Godot 4.3, 4.4; it is read as Godot 4.4, the newest."},
          {"engine.series", S::inspect_only, ""}}},
        {"config_version=abc\n", builtin,
         {{"engine.config_version_unreadable", S::advisory, ""},
          {"engine.series_unknown", S::advisory,
           "project.godot declares no engine feature series, so which 4.x it targets is unrecorded; it runs on "
           "Godot 4.7.2."}}},
        {"[application]\nconfig/name=\"x\"\n", builtin, {{"engine.series_unknown", S::advisory, ""}}},
        {"config_version=4\n", builtin,
         {{"engine.config_version", S::blocking,
           "project.godot config_version=4 predates Godot 4; Godot 4.7.2 cannot run it."}}},
        {"config_version=4\n", godot3,
         {{"engine.series", S::supported, "Project is a Godot 3 project, which Godot 3.6.0 plays."}}},
        {features(R"("4.7")"), godot3,
         {{"engine.series", S::blocking,
           "project.godot config_version=5 is a Godot 4 project; Godot 3.6.0 cannot run it."}}},
        {"config_version=6\n", builtin,
         {{"engine.config_version_future", S::blocking,
           "project.godot config_version=6 is newer than the format Godot 4.7.2 (config_version 5) can open; it is "
           "not auto-supported."}}},
    };
    for (const auto& c : cases) {
        Findings findings;
        check_engine_series(parse_godot_config_text(c.text), findings, c.engine);
        expect_findings(findings, c.want, c.text + " on " + c.engine.version);
        for (const auto& f : findings) EXPECT_EQ(f.category, "engine");
    }
}

TEST(CompatRenderer, ReportsTheMethodAndAContradictingTag) {
    auto project = [](std::string method, std::string tags) {
        std::string text = "config_version=5\n[application]\nconfig/features=PackedStringArray(" + tags + ")\n";
        if (!method.empty()) text += "[rendering]\nrenderer/rendering_method=" + method + "\n";
        return text;
    };
    const std::string tag_advice_forward =
        " The \"Forward Plus\" tag in config/features does not choose the renderer. To run Forward+ instead, set "
        "rendering/renderer/rendering_method to \"forward_plus\" with zembrook_set_project_settings, which updates "
        "the tag too; the switch changes how every scene renders.";
    const struct {
        std::string text;
        bool app_authored;
        std::vector<Expected> want;
    } cases[] = {
        {project("\"mobile\"", R"("4.7", "Forward Plus")"), false,
         {{"renderer", S::supported, "Uses the mobile renderer, one of the stock renderers of the pinned runtime."},
          {"renderer.feature_tag_differs", S::advisory,
           "project.godot sets renderer/rendering_method=\"mobile\", so Godot runs Mobile." + tag_advice_forward}}},
        {project("", R"("4.7", "Mobile")"), false,
         {{"renderer.engine_default", S::supported,
           "project.godot names no rendering method, so the engine runs its default, forward_plus, which is how "
           "Godot saves every forward_plus project."},
          {"renderer.feature_tag_differs", S::advisory, ""}}},
        {project("\"mobile\"", R"("Forward Plus", "Mobile")"), false,
         {{"renderer", S::supported, ""}, {"renderer.feature_tag_differs", S::advisory, ""}}},
        {project("\"forward_plus\"", R"("4.7", "Forward Plus")"), false,
         {{"renderer", S::supported,
           "Uses the forward_plus renderer, which is the one this app writes and the world systems run on."}}},
        {project("\"gl_compatibility\"", R"("GL Compatibility")"), false, {{"renderer", S::supported, ""}}},
        {project("\"\"", R"("Forward Plus")"), false,
         {{"renderer", S::inspect_only,
           "rendering/renderer/rendering_method is '', which this Godot does not have."}}},
        {project("\"vulkan_thing\"", R"("Mobile")"), true, {{"renderer", S::inspect_only, ""}}},
        {project("", R"("Forward Plus")"), true, {{"renderer.app_authored_default", S::supported, ""}}},
        {project("\"forward_plus\"", ""), true, {{"renderer.app_authored", S::supported, ""}}},
        {project("\"gl_compatibility\"", R"("Forward Plus")"), true,
         {{"renderer.app_authored_mismatch.method_moved", S::advisory,
           "Zembrook's world in this game is built against the Forward+ renderer, and the project runs Compatibility "
           "(renderer/rendering_method=\"gl_compatibility\"), so the game plays on it and the world can look "
           "different. Ask Zembrook to switch the project to Forward+ if the world looks wrong: the switch changes "
           "how every scene renders, and web export stops working."},
          {"renderer.feature_tag_differs", S::advisory, ""}}},
    };
    for (const auto& c : cases) {
        GodotConfig config = parse_godot_config_text(c.text);
        Findings findings;
        if (c.app_authored) check_app_authored_renderer(config, findings);
        else check_renderer(config, findings);
        check_renderer_feature_tag(config, findings);
        expect_findings(findings, c.want, c.text);
    }
    EXPECT_EQ(engine_default_renderer(), "forward_plus");
    EXPECT_TRUE(runs_forward_plus(parse_godot_config_text("")));
    EXPECT_FALSE(runs_forward_plus(parse_godot_config_text(project("\"mobile\"", ""))));
    EXPECT_EQ(undeclared_renderer_finding(" X.").detail.substr(0, 20), "project.godot sets n");
    EXPECT_TRUE(undeclared_renderer_finding(" X.").detail.ends_with("name it. X."));
}

TEST(CompatRenderer, AlignsTheFeatureTagWithTheMethod) {
    const struct {
        std::string text;
        std::optional<std::string> aligned;
    } cases[] = {
        {"[application]\r\nconfig/features=PackedStringArray(\"4.7\", \"Forward Plus\")\r\n[rendering]\r\n"
         "renderer/rendering_method=\"gl_compatibility\"",
         "[application]\r\nconfig/features=PackedStringArray(\"4.7\", \"GL Compatibility\")\r\n[rendering]\r\n"
         "renderer/rendering_method=\"gl_compatibility\"\r\n"},
        {"[application]\nconfig/features=PackedStringArray(\"Mobile\")\n",
         "[application]\nconfig/features=PackedStringArray(\"Forward Plus\")\n"},
        {"[application]\nconfig/features=PackedStringArray(\"Mobile\", \"Forward Plus\")\n", std::nullopt},
        {"[application]\nconfig/features=PackedStringArray(\"4.7\")\n", std::nullopt},
        {"[application]\nconfig/features=PackedStringArray(\"Mobile\")\n[rendering]\nrenderer/rendering_method=\"x\"\n",
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(align_renderer_feature_tag(c.text), c.aligned) << c.text;
}

TEST(CompatRenderer, NewProjectTextRefusesBadNames) {
    auto text = new_project_settings_text("My \"Game\"", NewProjectStretch::canvas_items, "4.7");
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->starts_with("; Engine configuration file.\n"));
    GodotConfig config = parse_godot_config_text(*text);
    EXPECT_EQ(config.sections.at("application").at("config/name"), "\"My \\\"Game\\\"\"");
    EXPECT_EQ(config.sections.at("display").at("window/stretch/mode"), "\"canvas_items\"");
    EXPECT_FALSE(parse_godot_config_text(*new_project_settings_text("a", NewProjectStretch::viewport, "4.7"))
                     .sections.contains("display"));
    for (std::string bad : {std::string(), std::string("a\tb"), std::string("a\xC2\x85"), std::string("\xFF")}) {
        EXPECT_EQ(new_project_settings_text(bad, NewProjectStretch::engine_default, "4.7").error(),
                  "stage_unbuilt_project_name_invalid")
            << bad;
    }
}

TEST(CompatAutoloads, GdignoreHidesOnlyFoldersMarkedByTheExactName) {
    ProjectFileIndex index = {".gdignore", "a/foo.gdignore", "assets/raw/.gdignore", "x/y/.gdignore"};
    EXPECT_EQ(gdignored_prefixes(index), (std::vector<std::string>{"assets/raw/", "x/y/"}));
}

TEST(CompatAutoloads, SortsEntriesByWhetherGodotLoadsThem) {
    const ProjectFileIndex index = {"player.gd",    "ui",        "ui/hud.gd",           "ui/HudMain.gd", "other",
                                    "other/hud-main.gd", "raw",  "raw/.gdignore",       "elsewhere",
                                    "elsewhere/tool.gd", "a",    "a/foo.gdignore",      "a/foobar"};
    AutoloadServices services;
    services.resolve_uid = [](std::string_view uid) -> std::optional<std::string> {
        if (uid == "uid://known") return "res://player.gd";
        if (uid == "uid://user") return "user://x.gd";
        return std::nullopt;
    };
    services.locate_entry = [](std::string_view rel) -> ProjectEntryLocation {
        if (rel == "linked/in.gd") return {ProjectEntryPlace::present, {}};
        if (rel == "linked/out.gd") return {ProjectEntryPlace::outside, "/elsewhere/out.gd"};
        return {};
    };
    auto run = [&](std::string autoloads) {
        Findings findings;
        check_autoloads(parse_godot_config_text("[autoload]\n" + autoloads), index, services, findings);
        return findings;
    };
    const struct {
        std::string autoloads;
        std::vector<Expected> want;
        std::vector<std::string> skip_lines;  // of the last finding
    } cases[] = {
        {"Player=\"*res://player.gd\"",
         {{"autoloads", S::supported, "Ordinary creator autoloads with resolvable targets: Player."}},
         {}},
        {"StageGround=\"*res://stage_generated/zembrook_ground.gd\"",
         {{"autoloads.app_runtime_restaged", S::supported,
           "Zembrook's own autoloads are rewritten before the game starts: StageGround."}},
         {}},
        {"Hud=\"res://ui/HUD.gd\"",
         {{"autoloads.missing_target.case_mismatch", S::advisory,
           "One or more autoload targets name a file the project has under a different capitalisation: Hud -> "
           "res://ui/HUD.gd."}},
         {"Godot skips the autoload Hud (res://ui/HUD.gd): the project has that file under other capitalisation."}},
        {"Hud=\"res://ui/hud_main.gd\"", {{"autoloads.missing_target.separator_mismatch", S::advisory, ""}}, {}},
        {"Hud=\"res://ui/tool.gd\"", {{"autoloads.missing_target.name_elsewhere", S::advisory, ""}}, {}},
        {"Tool=\"res://raw/tool.gd\"", {{"autoloads.missing_target.gdignored", S::advisory, ""}}, {}},
        // Only ".gdignore" itself hides a folder: a/foo.gdignore hides nothing.
        {"Bar=\"res://a/foobar/bar.gd\"", {{"autoloads.missing_target.absent", S::advisory, ""}}, {}},
        {"Tool=\"\"\nTool2=\"res://\"",
         {{"autoloads.missing_target.empty_value", S::advisory,
           "One or more autoloads are registered with no target at all: Tool -> , Tool2 -> res://."}},
         {"Godot skips the autoload Tool: it is registered with no path.",
          "Godot skips the autoload Tool2 (res://): it is registered with no path."}},
        {"Tool=\"user://tool.gd\"", {{"autoloads.missing_target.not_res", S::advisory, ""}}, {}},
        {"U=\"uid://known\"\nV=\"uid://nothing\"\nW=\"uid://user\"",
         {{"autoloads", S::supported, "Ordinary creator autoloads with resolvable targets: U."},
          {"autoloads.missing_target.not_res", S::advisory, ""},
          {"autoloads.missing_target.uid_unresolved", S::advisory, ""}},
         {"Godot skips the autoload V (uid://nothing): no file in the project declares that uid."}},
        {"In=\"*res://linked/in.gd\"\nOut=\"*res://linked/out.gd\"\nZ=\"res://nowhere.gd\"\nB=\"res://ui/HUD.gd\"",
         {{"autoloads", S::supported, "Ordinary creator autoloads with resolvable targets: In."},
          {"autoloads.outside_project", S::advisory,
           "These autoloads are junctions or symbolic links to files outside the project's folder. Godot follows the "
           "links and loads them; a copy of the project's folder alone leaves them behind: Out -> "
           "res://linked/out.gd (/elsewhere/out.gd)."},
          {"autoloads.missing_target.absent", S::advisory, ""},
          {"autoloads.missing_target.case_mismatch", S::advisory, ""}},
         {"Godot skips the autoload B (res://ui/HUD.gd): the project has that file under other capitalisation."}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        Findings findings = run(c.autoloads);
        expect_findings(findings, c.want, c.autoloads);
        for (const auto& f : findings) EXPECT_EQ(f.category, "autoload");
        if (!c.skip_lines.empty() && !findings.empty()) { EXPECT_EQ(findings.back().skipLines, c.skip_lines); }
    }
    EXPECT_TRUE(run("T=\"user://t.gd\"").back().skipLines.empty());
    EXPECT_EQ(run("Hud=\"res://ui/HUD.gd\"").back().rowSafeDetail, "owner=other root=other parent=present sibling=none");
}

TEST(CompatAutoloads, RowTextNamesClassesOnly) {
    const ProjectFileIndex index = {"scripts", "scripts/player_old.gd", "scripts/deep/player.gd", "main.gd"};
    const struct {
        std::string name, target, row;
    } cases[] = {
        {"P", "res://scripts/player.gd", "owner=other root=scripts parent=present sibling=stem_match"},
        {"P", "res://scripts/enemy.gd", "owner=other root=scripts parent=present sibling=none"},
        {"StageGround", "res://nowhere/x.gd", "owner=app root=other parent=absent sibling=none"},
        {"X", "res://addons/zembrook_rooms/zembrook_rooms.gd", "owner=app root=addons parent=absent sibling=none"},
        {"M", "res://main.tscn", "owner=other root=other parent=present sibling=stem_match"},
        {"M", "res://main_menu.gd", "owner=other root=other parent=present sibling=none"},
        {"M", "res://.hidden", "owner=other root=other parent=present sibling=none"},
        {"U", "user://x.gd", "owner=other root=other parent=present sibling=none"},
    };
    for (const auto& c : cases) EXPECT_EQ(autoload_row_text(c.name, c.target, index), c.row) << c.target;
}

TEST(CompatAppManaged, CountsManagedFoldersTheirContentsAndTheirParents) {
    const struct {
        std::string path;
        bool managed;
    } cases[] = {
        {"addons", true},          {".zembrook", true},         {"addons/limboai/x.gd", true},
        {"stage_generated", true}, {"addons/other", false},     {"stage_generated_x", false},
        {"", false},               {"addons/limboaix", false},  {".zembrook/stage-capabilities/a", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_app_managed_path(c.path), c.managed) << c.path;
}

TEST(CompatCsharp, FindsScriptReferencesAndSummarises) {
    EXPECT_EQ(csharp_script_references("[ext_resource type=\"Script\" path=\"res://Player.cs\" id=\"1\"]\n"
                                       "x = res://Scripts/Enemy.CS)\tres://Player.csx res://.cs res://a.cs\u00a0z"),
              (std::vector<std::string>{"res://Player.cs", "res://Scripts/Enemy.CS", "res://a.cs"}));
    EXPECT_EQ(first_unmanaged_reference({"res://addons/zembrook_rooms/thing.cs", "res://x.cs"}), "res://x.cs");
    EXPECT_EQ(first_unmanaged_reference({"res://stage_generated/a.cs"}), std::nullopt);
    EXPECT_EQ(summarize_paths({"a", "b"}), "a, b");
    EXPECT_EQ(summarize_paths({"1", "2", "3", "4", "5", "6", "7", "8"}), "1, 2, 3, 4, 5 and 3 more");
}

TEST(CompatGdextension, ChecksTheEngineRange) {
    const EngineNumbers engine{4, 7, 2};
    const struct {
        std::string configuration;
        std::optional<ExtensionProblem> problem;
    } cases[] = {
        {"compatibility_minimum = \"4.0\"",
         ExtensionProblem{"it was built for Godot 4.0, and Godot loads only extensions built for 4.1 or later",
                          "minimum=4_0_0 engine=4_7_2", "gdextension.built_for_4_0"}},
        {"compatibility_minimum = 3.5",
         ExtensionProblem{"it was built for Godot 3.5, and Godot loads only extensions built for 4.1 or later",
                          "minimum=3_5_0 engine=4_7_2", "gdextension.built_for_4_0"}},
        {"compatibility_minimum = 4.8",
         ExtensionProblem{"it is only compatible with Godot 4.8.0 or later, and this Godot is 4.7.2",
                          "minimum=4_8_0 engine=4_7_2", "gdextension.engine_too_old"}},
        {"compatibility_minimum = 4.7.3",
         ExtensionProblem{"it is only compatible with Godot 4.7.3 or later, and this Godot is 4.7.2",
                          "minimum=4_7_3 engine=4_7_2", "gdextension.engine_too_old"}},
        {"compatibility_minimum = 4.2\ncompatibility_maximum = 4.7", std::nullopt},
        {"compatibility_maximum = \"4.6\"",
         ExtensionProblem{"it is only compatible with Godot 4.6 or earlier, and this Godot is 4.7.2",
                          "maximum=4_6_4294967295 engine=4_7_2", "gdextension.engine_too_new"}},
        // An unreadable part counts as 0.
        {"compatibility_minimum = 4.x.1",
         ExtensionProblem{"it was built for Godot 4.x.1, and Godot loads only extensions built for 4.1 or later",
                          "minimum=4_0_1 engine=4_7_2", "gdextension.built_for_4_0"}},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto config = parse_godot_config_text("[configuration]\n" + c.configuration + "\n");
        EXPECT_EQ(check_extension_engine_range(config, engine), c.problem) << c.configuration;
    }
    EXPECT_EQ(check_extension_engine_range(parse_godot_config_text("compatibility_minimum=4.0"), engine), std::nullopt);
}

TEST(CompatGdextension, ResolvesLibraryPathsInsideTheProject) {
    const struct {
        std::string file, value;
        std::optional<std::string> path;
    } cases[] = {
        {"addons/x/x.gdextension", "\"res://bin/lib.so\"", "bin/lib.so"},
        {"addons/x/x.gdextension", "\"bin/./lib.so\"", "addons/x/bin/lib.so"},
        {"addons/x/x.gdextension", "\"../../lib.so\"", "lib.so"},
        {"addons/x/x.gdextension", "\"../../../lib.so\"", std::nullopt},
        {"addons/x/x.gdextension", "\"/usr/lib/x.so\"", std::nullopt},
        {"addons/x/x.gdextension", "\"file://x.so\"", std::nullopt},
        {"addons/x/x.gdextension", "{ \"a\": \"b\" }", std::nullopt},
        {"addons/x/x.gdextension", "\"\"", std::nullopt},
        {"top.gdextension", "lib//x.so", "lib/x.so"},
        {"top.gdextension", "res://..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_extension_library_path(c.file, c.value), c.path) << c.value;
    EXPECT_EQ(extension_dependency_sources("{\"res://a.so\": \"\", \"b.so\" : \"x\", \"c.so\" }"),
              (std::vector<std::string>{"res://a.so", "b.so", "c.so"}));
    EXPECT_EQ(extension_dependency_sources(" \"res://one.so\" "), (std::vector<std::string>{"\"res://one.so\""}));
}

TEST(CompatGdextension, ReadsPlatformTags) {
    const struct {
        std::string key;
        bool linux_platform, loadable;
    } cases[] = {
        {"linux.x86_64", true, true},         {"linux.debug.x86_64", true, true}, {"linuxbsd.release", true, true},
        {"linux.arm64", true, false},         {"linux.x86_32", true, false},      {"windows.x86_64", false, false},
        {"macos", false, false},              {"linuxx.x86_64", false, false},    {"linux.double.x86_64", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_linux_platform(c.key), c.linux_platform) << c.key;
        EXPECT_EQ(is_linux_loadable_tag_set(c.key), c.loadable) << c.key;
    }
    auto finding = gdextension_skip_finding("addons/x/x.gdextension", "Cool 1.2",
                                            ExtensionProblem{"it ships no Linux library", "", "gdextension.no_linux"});
    EXPECT_EQ(finding.title, "Godot skips Cool 1.2: it ships no Linux library.");
    EXPECT_EQ(finding.detail, "Godot skips Cool 1.2: it ships no Linux library. (addons/x/x.gdextension)");
    EXPECT_EQ(finding.skipLines, std::vector<std::string>{finding.title});
    EXPECT_EQ(finding.severity, S::advisory);
    EXPECT_EQ(plugin_cfg_value(parse_godot_config_text("[plugin]\nname=\" Cool Plugin \"\nversion=\"\""), "name"),
              "Cool Plugin");
    EXPECT_EQ(plugin_cfg_value(parse_godot_config_text("[plugin]\nversion=\"\""), "version"), std::nullopt);
    EXPECT_TRUE(is_under_listed_path(false, {"addons/a"}, "addons/a/x.gdextension"));
    EXPECT_FALSE(is_under_listed_path(false, {"addons/a"}, "addons/ab/x.gdextension"));
    EXPECT_TRUE(is_under_listed_path(true, {}, "anything"));
}

TEST(CompatAddons, ClassifiesEachAddonOnce) {
    const ProjectFileIndex index = {
        "addons/kickback/plugin.cfg",      "addons/limboai/plugin.cfg",  "addons/native/bin/x.SO",
        "addons/native/plugin.cfg",        "addons/plain/plugin.cfg",    "addons/plain/a.gd",
        "addons/deep/er/plugin.cfg",       "addons/mac/plugin.cfg",      "addons/mac/lib.framework/x",
        "addons//plugin.cfg",              "addons/plugin.cfg",          "addons/nativeish/plugin.cfg",
    };
    const struct {
        bool involved;
        std::vector<std::string> record;
        std::vector<std::string> ids;  // in index order
    } cases[] = {
        {false, {},
         {"addons.script_only", "addons.script_only", "addons.script_only", "addons.native", "addons.native",
          "addons.script_only", "addons.script_only"}},
        {false, {"addons/kickback", "addons/limboai"},
         {"addons.script_only", "addons.kickback", "addons.stage_installed", "addons.native", "addons.native",
          "addons.script_only", "addons.script_only"}},
        {true, {},
         {"addons.script_only", "addons.kickback", "addons.stage_installed", "addons.native", "addons.native",
          "addons.script_only", "addons.script_only"}},
    };
    for (const auto& c : cases) {
        Findings findings;
        check_addons(index, c.involved, c.record, findings);
        std::vector<std::string> ids;
        for (const auto& f : findings) {
            ids.push_back(f.id);
            EXPECT_EQ(f.category, "addon");
            EXPECT_EQ(f.severity, S::supported);
        }
        // Index order: deep/er, kickback, limboai, mac, native, nativeish, plain ("addons//plugin.cfg" and
        // "addons/plugin.cfg" name no add-on).
        EXPECT_EQ(ids, c.ids) << c.involved << c.record.size();
    }
    Findings findings;
    check_addons({"addons/plain/plugin.cfg"}, false, {}, findings);
    EXPECT_EQ(findings.at(0).detail, "Editor plugin 'plain' carries no native code; it is ordinary project code.");
}

}  // namespace
}  // namespace zembrook::compat
