// The stage's small pieces and the report rows.

#include "runtime/stage_utilities.hpp"

#include <gtest/gtest.h>

namespace zembrook {
namespace {

TEST(StageUtilities, RetiredMirrorPathsAreNewEachTime) {
    auto first = retired_mirror_path("/base", unix_identity(2049, 77));
    auto second = retired_mirror_path("/base", unix_identity(2049, 77));
    EXPECT_NE(first, second);
    for (const auto& path : {first, second}) {
        ASSERT_TRUE(path.starts_with("/base/project-2049-77.old-")) << path;
        EXPECT_EQ(path.size(), std::string("/base/project-2049-77.old-").size() + 36);
    }
}

TEST(StageUtilities, ASettingIsTakenBackOnlyWhileItHoldsWhatTheStageWrote) {
    ProjectSettingsMap settings{{{"rendering", "renderer/rendering_method"}, "\"forward_plus\""}};
    EXPECT_FALSE(remove_setting_if_unchanged(settings, "rendering", "renderer/rendering_method", "\"Forward_Plus\""));
    EXPECT_FALSE(remove_setting_if_unchanged(settings, "rendering", "renderer/other", "\"forward_plus\""));
    EXPECT_EQ(settings.size(), 1u);
    EXPECT_TRUE(remove_setting_if_unchanged(settings, "rendering", "renderer/rendering_method", "\"forward_plus\""));
    EXPECT_TRUE(settings.empty());
}

TEST(StageUtilities, ErrorTextsAndFindings) {
    EXPECT_EQ(code_error("stage_contract_mirror_replace_failed:publish", "No such file or directory (os error 2)"),
              "stage_contract_mirror_replace_failed:publish:No such file or directory (os error 2)");
    EXPECT_EQ(inventory_error("installed_resource", "Permission denied (os error 13)"),
              "installed_resource_inventory_failed:Permission denied (os error 13)");
    silent_inventory_observer()("directory_snapshot", "a");

    std::vector<ScannedProjectFile> files{{"res://a.png", "png", {1, 2}}, {"res://b.txt", "txt", {3, 4}},
                                          {"res://c.png", "png", {5, 6}}};
    EXPECT_EQ(never_imported_findings(files, {"png"}),
              (std::vector<StaleImportFinding>{{"res://a.png", {1, 2}, std::nullopt, "never imported"},
                                               {"res://c.png", {5, 6}, std::nullopt, "never imported"}}));

    const std::string missing = "res://x.gd: referenced non-existent resource at res://gone.png";
    EXPECT_EQ(findings_without_missing_references({{missing}, {"Parse Error: x"}, {missing}}),
              (std::vector<ScriptCheckFinding>{{"Parse Error: x"}}));
    EXPECT_TRUE(findings_without_missing_references({{missing}, {missing}}).empty());

    EXPECT_EQ(rooms_addon_entries({"addons/zembrook_rooms/godotsteam/godotsteam.gdextension", "addons/other/x",
                                   "addons/zembrook_rooms", "addons/zembrook_roomsx/y", "addons/zembrook_rooms//x/y"}),
              (std::vector<std::string>{"godotsteam", "x"}));
}

TEST(StageUtilities, ReportRows) {
    std::vector<StaleImportFinding> stale(100, {"res://a.png", {}, std::nullopt, "never imported"});
    auto rows = import_finding_rows(stale, 40);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(codec::write(rows[0]), R"({"path":"res://a.png","why":"never imported"})");

    auto decisions = codec::Json::parse(R"({"directorCodeApply":{"staged":false,"reason":"too big"},)"
                                        R"("playView":{"staged":"false"},"playShell":{"staged":false},)"
                                        R"("playAgent":{"staged":true}})").value();
    std::vector<std::string> parts;
    for (const auto& row : unstaged_part_rows(decisions)) parts.push_back(codec::write(row));
    EXPECT_EQ(parts, (std::vector<std::string>{R"({"part":"director_code","reason":"too big"})",
                                               R"({"part":"play_shell","reason":null})"}));

    std::vector<LaunchPlanStep> steps{{"s1", "Ship", "soon", true, "valve"},
                                      {std::nullopt, "Trailer", std::nullopt, false, "Valve"},
                                      {"s3", "Hidden", std::nullopt, false, std::nullopt}};
    std::vector<std::string> plan;
    for (const auto& row : plan_step_rows(steps, [](const LaunchPlanStep& s) { return s.title != "Hidden"; }))
        plan.push_back(codec::write(row));
    // Keys in the report's order, not sorted.
    EXPECT_EQ(plan, (std::vector<std::string>{R"({"id":"s1","title":"Ship","when":"soon","done":true,"by":"valve"})",
                                              R"({"id":null,"title":"Trailer","when":null,"done":false,"by":"developer"})"}));
}

}  // namespace
}  // namespace zembrook
