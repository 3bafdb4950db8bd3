// The inspection of whole folders: small trees built in temporary folders,
// each inspected for real, with the engine chosen through the engine
// registry where a row needs another engine than the built-in one.

#include "compat/inspection.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codec/record.hpp"
#include "compat/project_records.hpp"
#include "engine_copies.hpp"
#include "engines/engine_rows.hpp"
#include "engines/folder_checks.hpp"
#include "engines/game_side/game_side_staging.hpp"
#include "engines/godot3_conversion_record.hpp"
#include "path_policy/root_handle.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::compat {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// The one engine registry of this test process (its path is recorded once).
struct Registry {
    TempDir dir{"zembrook-compat-registry"};
    fs::path db_path = dir / "local-state-v1.sqlite3";
    sql::Connection db = open_local_state_db(db_path).value();
    Registry() { engines::record_local_database_path(db_path); }
};
Registry& registry() {
    static Registry* shared = new Registry();
    return *shared;
}

// A 64-byte ELF start: 64-bit little-endian, machine as given.
std::string elf(unsigned short machine) {
    std::string bytes = "\x7F" "ELF";
    bytes += '\x02';
    bytes += '\x01';
    bytes.resize(18, '\0');
    bytes += static_cast<char>(machine & 0xFF);
    bytes += static_cast<char>(machine >> 8);
    bytes += std::string(44, '\0');
    return bytes;
}

using Files = std::vector<std::pair<std::string, std::string>>;

void write_tree(const fs::path& root, const Files& files) {
    for (const auto& [path, content] : files) {
        if (path.ends_with("/")) {
            fs::create_directories(root / path);
        } else {
            write_file(root / path, content);
        }
    }
}

Result<CompatibilityInspection> inspect_dir(const fs::path& dir, const StopCheck& stop = {}) {
    auto root = open_project_root(dir.string());
    if (!root) return std::unexpected(root.error());
    return inspect_project_compatibility(*root, stop);
}

CompatibilityScan inspect_ok(const fs::path& dir) {
    auto inspected = inspect_dir(dir);
    EXPECT_TRUE(inspected) << inspected.error();
    return inspected ? inspected->scan : CompatibilityScan{};
}

// "id:severity" of every finding, in order.
std::vector<std::string> finding_list(const CompatibilityScan& scan) {
    std::vector<std::string> out;
    for (const auto& finding : scan.findings) {
        std::string word = codec::write(finding.severity);  // a JSON string
        out.push_back(finding.id + ":" + word.substr(1, word.size() - 2));
    }
    return out;
}

const CompatibilityFinding* find(const CompatibilityScan& scan, std::string_view id) {
    for (const auto& finding : scan.findings) {
        if (finding.id == id) return &finding;
    }
    return nullptr;
}

std::string project_godot(std::string_view features, std::string_view extra = "") {
    return "config_version=5\n\n[application]\n\nconfig/name=\"Game\"\nrun/main_scene=\"res://main.tscn\"\n"
           "config/features=PackedStringArray(" +
           std::string(features) + ")\n\n[rendering]\n\nrenderer/rendering_method=\"forward_plus\"\n" +
           std::string(extra);
}

const std::string kMainScene2d = "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node2D\"]\n";

Files untouched_new_project() {
    return {{".zembrook-unbuilt-project.json", build_unbuilt_project_marker("Cave", WorldKind::three_d).value()},
            {".zembrook-project.json", build_new_project_record(WorldKind::three_d).value()},
            {"project.godot", runtime::make_unbuilt_project_godot("Cave", WorldKind::three_d, "4.7").value()},
            {"scenes/main.tscn", main_scene_text(WorldKind::three_d)},
            {".godot/editor/cache.cfg", "x"},
            {"AGENTS.md", "notes"}};
}

TEST(CompatInspection, AnEmptyFolderReportsExactly) {
    TempDir dir;
    fs::create_directories(dir / "only/empty/folders");
    auto scan = inspect_ok(dir.path());
    EXPECT_EQ(codec::write(scan),
              "{\"schemaVersion\":\"zembrook.localProjectCompatibilityScan.v2\",\"surface\":\"local_native_linux_x86_64\","
              "\"pinnedGodotVersion\":\"4.7.2.stable.official.ed1daf0bf\",\"pinnedEngineSeries\":\"4.7\","
              "\"overall\":\"supported\",\"capability\":\"stage\",\"emptyProject\":true,\"godotProject\":false,"
              "\"stageManaged\":false,\"cardState\":\"ready\",\"worldKind\":null,\"zembrookAdded\":false,"
              "\"declaredEngineSeries\":null,\"engineRelation\":\"\",\"godot3Project\":false,\"engineSeries\":\"4.7\","
              "\"engineVersion\":\"4.7.2\",\"engineKept\":false,\"projectIdentity\":null,\"findings\":[{\"id\":"
              "\"project.empty\",\"category\":\"project\",\"severity\":\"supported\",\"title\":\"Empty folder\","
              "\"detail\":\"The selected folder is empty; Zembrook can create a new project here.\"}]}");
}

// The core table: each row a small tree and what its report says.
TEST(CompatInspection, SortsFoldersIntoTheirCards) {
    const std::string scene = kMainScene2d;
    Files creator = untouched_new_project();
    creator.push_back({"player.gd", "extends Node\n"});
    Files bound = {{"project.godot", project_godot("\"4.7\", \"Forward Plus\"")},
                   {"main.tscn", scene},
                   {".zembrook/stage-capabilities/manifest.json",
                    "{\"projectIdentity\":\"zbp_stagebound1\",\"bindings\":[\"world\"]}"},
                   {".zembrook/project-identity.json", "{\"projectId\":\"zbp_fromidentity\"}"}};
    Files damaged = {{"project.godot", project_godot("\"4.7\", \"Forward Plus\"")},
                     {"main.tscn", scene},
                     {".zembrook/stage-capabilities/world.json", "{}"}};
    const struct {
        const char* name;
        Files files;
        std::vector<std::string> findings;
        const char* overall;
        const char* capability;
        const char* card;
        std::optional<std::string> world;
    } rows[] = {
        {"readme only", {{"README.md", "hi"}}, {"project.no_project_godot:blocking"}, "blocked", "blocked",
         "not-a-game", std::nullopt},
        {"engine.cfg only", {{"engine.cfg", "[application]\n"}}, {"project.godot2:blocking"}, "blocked", "blocked",
         "wont-open", std::nullopt},
        {"untouched new project", untouched_new_project(),
         {"project.empty:supported", "engine.series:supported", "renderer.app_authored:supported",
          "run.main_scene:supported"},
         "supported", "stage", "ready", "3d"},
        {"new project with a creator's file", creator,
         {"engine.series:supported", "renderer.app_authored:supported", "run.main_scene:supported"}, "supported",
         "native", "not-ours", "3d"},
        {"made elsewhere",
         {{"project.godot", project_godot("\"4.7\", \"Mobile\"")}, {"main.tscn", scene}},
         {"engine.series:supported", "renderer:supported", "renderer.feature_tag_differs:advisory",
          "run.main_scene:supported"},
         "supported", "native", "not-ours", "2d"},
        {"bound stage project", bound,
         {"stage.capability_bound:supported", "engine.series:supported", "renderer.app_authored:supported",
          "run.main_scene:supported"},
         "supported", "stage", "ready", "2d"},
        {"stage files without their manifest", damaged,
         {"stage.metadata_damaged:inspect_only", "engine.series:supported", "renderer:supported",
          "run.main_scene:supported"},
         "inspect_only", "inspect", "not-ours", "2d"},
        {"C# game",
         {{"project.godot", project_godot("\"4.7\", \"C#\", \"Forward Plus\"")},
          {"main.tscn", "[gd_scene format=3]\n\n[ext_resource type=\"Script\" path=\"res://Player.cs\" id=\"1\"]\n\n"
                        "[node name=\"Main\" type=\"Node3D\"]\nscript = ExtResource(\"1\")\n"},
          {"Player.cs", "class Player {}"},
          {"Game.csproj", "<Project/>"}},
         {"engine.series:supported", "renderer:supported", "dotnet.csharp:supported", "run.main_scene:supported"},
         "supported", "native", "not-ours", "3d"},
        {"converted from Godot 3",
         {{"project.godot", project_godot("\"4.7\", \"Forward Plus\"")},
          {"main.tscn", scene},
          {".zembrook/converted-from-godot3.json",
           codec::write_pretty(Godot3ConversionRecord{
               .summary = "done",
               .errors = {{"res://a.gd", 1, "x"}, {"res://a.gd", 2, "y"}, {"res://b.gd", std::nullopt, "z"}}})}},
         {"engine.series:supported", "renderer:supported", "run.main_scene:supported",
          "engine.converted_from_godot3:advisory"},
         "supported", "native", "not-ours", "2d"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_tree(dir.path(), row.files);
        auto scan = inspect_ok(dir.path());
        EXPECT_EQ(finding_list(scan), row.findings);
        EXPECT_EQ(scan.overall, row.overall);
        EXPECT_EQ(scan.capability, row.capability);
        EXPECT_EQ(scan.cardState, row.card);
        EXPECT_EQ(scan.worldKind, row.world);
        if (std::string_view(row.name) == "untouched new project") {
            EXPECT_EQ(find(scan, "project.empty")->title, "New project");
            EXPECT_TRUE(scan.emptyProject && scan.godotProject);
        }
        if (std::string_view(row.name) == "bound stage project") {
            EXPECT_TRUE(scan.stageManaged);
            EXPECT_EQ(scan.projectIdentity, "zbp_fromidentity");
        }
        if (std::string_view(row.name) == "converted from Godot 3") {
            EXPECT_EQ(find(scan, "engine.converted_from_godot3")->detail,
                      "When this copy was converted from Godot 3, Godot 4 reported 3 errors in 2 files. Each is "
                      "listed with its file and line in .zembrook/converted-from-godot3.json.");
        }
    }
}

TEST(CompatInspection, ComparesTheDeclaredSeriesWithTheEngine) {
    const struct {
        const char* features;
        const char* series_finding;
        const char* relation;
        const char* overall;
        const char* card;
        bool app_made = false;
    } rows[] = {
        {"\"4.4\", \"Forward Plus\"", "engine.series:inspect_only", "older", "inspect_only", "not-ours"},
        {"\"5.0\", \"Forward Plus\"", "engine.series:blocking", "newer", "blocked", "wont-open"},
        {"\"4.7\", \"Forward Plus\"", "engine.series:supported", "", "supported", "not-ours"},
        // The built-in engine plays 4.6 too; only a project the app made is not told it is older.
        {"\"4.6\", \"Forward Plus\"", "engine.series:supported", "older", "supported", "not-ours"},
        {"\"4.6\", \"Forward Plus\"", "engine.series:supported", "", "supported", "not-ours", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.features);
        TempDir dir;
        write_tree(dir.path(), {{"project.godot", project_godot(row.features)}, {"main.tscn", kMainScene2d}});
        if (row.app_made) write_file(dir / ".zembrook/received-play.json", "{}");
        auto scan = inspect_ok(dir.path());
        EXPECT_EQ(finding_list(scan).at(0), row.series_finding);
        EXPECT_EQ(scan.engineRelation, row.relation);
        EXPECT_EQ(scan.declaredEngineSeries, std::string(row.features).substr(1, 3));
        EXPECT_EQ(scan.overall, row.overall);
        EXPECT_EQ(scan.cardState, row.card);
    }
}

TEST(CompatInspection, AGodot3ProjectOpensOnlyWithAGodot3Engine) {
    Registry& r = registry();
    TempDir dir;
    write_tree(dir.path(), {{"project.godot", "config_version=4\n\n[application]\n\nconfig/name=\"Old\"\n"}});

    auto on_default = inspect_ok(dir.path());
    EXPECT_EQ(finding_list(on_default),
              (std::vector<std::string>{"engine.config_version:blocking", "renderer.engine_default:supported",
                                        "run.main_scene_unset:advisory"}));
    EXPECT_TRUE(on_default.godot3Project);
    EXPECT_EQ(on_default.cardState, "wont-open");
    EXPECT_EQ(on_default.declaredEngineSeries, std::nullopt);

    TempDir engines_dir;
    auto godot43 = engines::testing::make_engine_copy(engines_dir / "four", "godot", engines::testing::kBannerCopy);
    ASSERT_TRUE(engines::set_godot_engine_choice(r.db, dir.path(), godot43.string()));
    auto on_godot4 = inspect_ok(dir.path());
    EXPECT_EQ(on_godot4.findings.at(0).id, "engine.config_version");
    EXPECT_EQ(on_godot4.findings.at(0).detail,
              "project.godot config_version=4 predates Godot 4; Godot 4.3 cannot run it.");
    EXPECT_EQ(on_godot4.engineSeries, "4.3");
    EXPECT_TRUE(on_godot4.engineKept);

    auto godot3 = engines::testing::make_engine_copy(engines_dir / "three", "godot", engines::testing::kSeries3Copy);
    ASSERT_TRUE(engines::set_godot_engine_choice(r.db, dir.path(), godot3.string()));
    auto on_godot3 = inspect_ok(dir.path());
    EXPECT_EQ(finding_list(on_godot3),
              (std::vector<std::string>{"engine.series:supported", "run.main_scene_unset:advisory"}));
    EXPECT_EQ(on_godot3.findings.at(0).detail, "Project is a Godot 3 project, which Godot 3.5.3 plays.");
    EXPECT_FALSE(on_godot3.godot3Project);
    EXPECT_EQ(on_godot3.overall, "supported");
    EXPECT_EQ(on_godot3.cardState, "not-ours");
    EXPECT_EQ(on_godot3.engineSeries, "3.5");
    EXPECT_TRUE(on_godot3.engineKept);
}

TEST(CompatInspection, ChecksEveryExtensionOfTheProject) {
    // The description the program stages is the one it recognises as its own.
    EXPECT_EQ(engines::builder_extension_text().size(), 777u);
    TempDir dir;
    const std::string lib = "[libraries]\nlinux.x86_64 = \"res://lib/good.so\"\n";
    write_tree(dir.path(),
               {{"project.godot", project_godot("\"4.7\", \"Forward Plus\"")},
                {"main.tscn", kMainScene2d},
                {"lib/good.so", elf(62)},
                {"lib/arm.so", elf(183)},
                {"ext/a/min.gdextension", "[configuration]\ncompatibility_minimum = \"4.0\"\n" + lib},
                {"ext/b/max.gdextension", "[configuration]\ncompatibility_maximum = 4.6\n" + lib},
                {"ext/c/arch.gdextension",
                 "[libraries]\nlinux.x86_64.a = \"res://lib/arm.so\"\nlinux.x86_64.b = \"res://lib/good.so\"\n"},
                {"ext/d/climb.gdextension", "[libraries]\nlinux.x86_64 = \"../../../lib.so\"\n"},
                {"ext/e/abs.gdextension", "[libraries]\nlinux.x86_64 = \"/usr/lib/x.so\"\n"},
                {"ext/f/dep.gdextension", lib + "[dependencies]\nlinux.x86_64 = {\"res://lib/gone.so\": \"\"}\n"},
                {"hidden/.gdignore", ""},
                {"hidden/skipped.gdextension", "not read"},
                {"stage_generated/.gdignore", ""},
                {std::string(engines::kBuilderExtensionPath), engines::builder_extension_text()},
                {std::string(engines::kBuilderLibraryPath), std::string(engines::builder_library_bytes())}});
    auto scan = inspect_ok(dir.path());
    std::vector<std::string> got;
    for (const auto& finding : scan.findings) {
        if (finding.category == "gdextension") got.push_back(finding.id + "|" + finding.rowSafeDetail);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "gdextension.built_for_4_0|minimum=4_0_0 engine=4_7_2",
                       "gdextension.engine_too_new|maximum=4_6_4294967295 engine=4_7_2",
                       "gdextension.third_party|",
                       "gdextension.library_missing|",
                       "gdextension.library_missing|",
                       "gdextension.missing_dependency|",
                       "gdextension.app_authored_builder|",
                   }));
    EXPECT_EQ(find(scan, "gdextension.built_for_4_0")->title,
              "Godot skips ext/a/min.gdextension: it was built for Godot 4.0, and Godot loads only extensions built "
              "for 4.1 or later.");
    EXPECT_EQ(scan.overall, "supported");

    // One byte changed: no longer the app's own builder.
    std::string changed(engines::builder_library_bytes());
    changed.back() ^= 1;
    write_file(dir / std::string(engines::kBuilderLibraryPath), changed);
    auto again = inspect_ok(dir.path());
    EXPECT_EQ(again.findings.back().id, "gdextension.third_party");
    EXPECT_EQ(again.findings.back().detail,
              "stage_generated/zembrook_builder.gdextension (stage_generated/zembrook_builder.gdextension) ships a "
              "64-bit Linux library that Godot 4.7.2 can load.");
}

TEST(CompatInspection, ExplainsAutoloadsAndAMainSceneOutsideTheProject) {
    TempDir outside;
    write_file(outside / "main.tscn", kMainScene2d);
    TempDir dir;
    write_tree(dir.path(),
               {{"project.godot",
                 "config_version=5\n[application]\nrun/main_scene=\"res://levels/main.tscn\"\n"
                 "config/features=PackedStringArray(\"4.7\")\n[autoload]\nPlayer=\"*res://player.gd\"\n"
                 "Hud=\"res://ui/HUD.gd\"\nTool=\"\"\nWeb=\"user://tool.gd\"\n"
                 "StageGround=\"*res://stage_generated/zembrook_ground.gd\"\n"},
                {"player.gd", "extends Node\n"},
                {"ui/hud.gd", "extends Node\n"}});
    fs::create_directory_symlink(outside.path(), dir / "levels");
    auto scan = inspect_ok(dir.path());
    EXPECT_EQ(finding_list(scan),
              (std::vector<std::string>{
                  "engine.series:supported", "renderer.engine_default:supported",
                  "autoloads.app_runtime_restaged:supported", "autoloads:supported",
                  "autoloads.missing_target.case_mismatch:advisory", "autoloads.missing_target.empty_value:advisory",
                  "autoloads.missing_target.not_res:advisory", "run.main_scene_outside_project:advisory"}));
    const auto* hud = find(scan, "autoloads.missing_target.case_mismatch");
    EXPECT_EQ(hud->rowSafeDetail, "owner=other root=other parent=present sibling=none");
    EXPECT_EQ(hud->skipLines, std::vector<std::string>{"Godot skips the autoload Hud (res://ui/HUD.gd): the project "
                                                       "has that file under other capitalisation."});
    EXPECT_NE(find(scan, "run.main_scene_outside_project")->detail.find(fs::canonical(outside.path()).string()),
              std::string::npos);
    // The scene behind the link is not read below the root.
    EXPECT_EQ(scan.worldKind, std::nullopt);
}

TEST(CompatInspection, LeavesHiddenFoldersAndNestedProjectsOutOfTheIndex) {
    TempDir dir;
    write_tree(dir.path(), {{"project.godot", project_godot("\"4.7\"")},
                            {"main.tscn", kMainScene2d},
                            {"games/other/project.godot", "config_version=5\n"},
                            {"games/other/addons/theirs/plugin.cfg", "[plugin]\n"},
                            {"games/other/bad.gdextension", "[libraries]\n"},
                            {".git/objects/x/project.godot", ""},
                            {"assets/.zembrook/stage-capabilities/a.json", "{}"},
                            {"addons/mine/plugin.cfg", "[plugin]\nname=\"Mine\"\n"},
                            {"addons/bad\xff/plugin.cfg", "[plugin]\n"}});
    // Special files inside a hidden folder or a nested project never reach the walk.
    ASSERT_EQ(::mkfifo((dir / ".git/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "games/other/fifo").c_str(), 0600), 0);
    auto scan = inspect_ok(dir.path());
    EXPECT_EQ(finding_list(scan),
              (std::vector<std::string>{"engine.series:supported", "renderer:supported", "run.main_scene:supported",
                                        "addons.script_only:supported", "addons.script_only:supported"}));
    // A name that is not UTF-8 reaches the page replaced.
    EXPECT_NE(scan.findings[3].detail.find("'bad\xEF\xBF\xBD'"), std::string::npos);
    EXPECT_NE(scan.findings[4].detail.find("'mine'"), std::string::npos);
}

// A folder with no project.godot is looked at only until its first file;
// sockets, pipes and devices there never fail or stall it.
TEST(CompatInspection, ReportsOnFoldersHoldingSpecialFiles) {
    TempDir dir;
    fs::create_directories(dir / "deep/er");
    ASSERT_EQ(::mkfifo((dir / "project.godot").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "deep/pipe").c_str(), 0600), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_path = (dir / "deep/er/sock").string();
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    auto only_special = inspect_ok(dir.path());
    EXPECT_FALSE(only_special.godotProject);
    EXPECT_EQ(finding_list(only_special), std::vector<std::string>{"project.empty:supported"});

    // Folders too deep to look into count as content.
    TempDir deep;
    fs::path chain = deep.path();
    for (int level = 0; level < 70; ++level) chain /= "d";
    fs::create_directories(chain);
    EXPECT_EQ(finding_list(inspect_ok(deep.path())), std::vector<std::string>{"project.no_project_godot:blocking"});

    write_file(dir / "deep/er/notes.txt", "x");
    auto with_file = inspect_ok(dir.path());
    EXPECT_EQ(finding_list(with_file), std::vector<std::string>{"project.no_project_godot:blocking"});
    EXPECT_EQ(with_file.cardState, "not-a-game");
    ::close(sock);
}

// Whole-file reads stop at 64 MiB: a larger project.godot is a read failure,
// a larger extension file too, and neither is read into memory.
TEST(CompatInspection, RefusesFilesOverTheReadLimit) {
    for (const char* huge : {"project.godot", "ext/huge.gdextension"}) {
        SCOPED_TRACE(huge);
        TempDir dir;
        write_tree(dir.path(), {{"project.godot", project_godot("\"4.7\"")}, {"main.tscn", kMainScene2d}});
        write_file(dir / huge, "");
        fs::resize_file(dir / huge, kCompatReadLimit + 1);  // sparse: nothing is written
        auto inspected = inspect_dir(dir.path());
        ASSERT_FALSE(inspected);
        EXPECT_EQ(inspected.error(), "project_rooted_read_too_large");
    }
}

TEST(CompatInspection, StopsWhenItsFolderCheckIsCancelledMidWalk) {
    TempDir dir;
    write_file(dir / "project.godot", project_godot("\"4.7\""));
    for (int i = 0; i < 20; ++i) write_file(dir / ("f" + std::to_string(i)) / "a.gd", "x");
    auto check = engines::register_folder_check("compat-cancel-test");
    const StopCheck registered = check.stop_check();
    std::atomic<int> calls = 0;
    StopCheck stop = [&]() -> Status {
        if (++calls == 5) engines::cancel_folder_check("compat-cancel-test");
        return registered();
    };
    auto inspected = inspect_dir(dir.path(), stop);
    ASSERT_FALSE(inspected);
    EXPECT_EQ(inspected.error(), engines::kFolderCheckCancelled);
    EXPECT_EQ(calls.load(), 5);

    // A check that fails only at the last call still discards the report.
    int total = 0;
    ASSERT_TRUE(inspect_dir(dir.path(), [&]() -> Status { return ++total, Status{}; }));
    int seen = 0;
    auto late = inspect_dir(dir.path(), [&]() -> Status {
        if (++seen == total) return fail("stopped");
        return {};
    });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "stopped");
}

TEST(CompatEntryPoints, BindByIdentityAndOfferProjectsBelow) {
    TempDir dir;
    write_tree(dir.path(), {{"b/game/project.godot", "[application]\nconfig/name=\"Bee \\\"B\\\"\"\n"},
                            {"a/game/project.godot", "config_version=5\n"},
                            {"notes.txt", "x"}});
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    const FolderRequest request{dir.str(), UnixFileIdentity{st.st_dev, st.st_ino}};

    auto within = inspect_folder_compatibility(request, dir.str(), {});
    ASSERT_TRUE(within) << within.error();
    ASSERT_EQ(within->projectsWithin.size(), 2u);
    EXPECT_EQ(within->projectsWithin[0], (ProjectWithin{(dir / "a/game").string(), "a/game", std::nullopt}));
    EXPECT_EQ(within->projectsWithin[1], (ProjectWithin{(dir / "b/game").string(), "b/game", "Bee \"B\""}));
    EXPECT_NE(codec::write(*within).find("\"projectsWithin\":[{\"folderPath\""), std::string::npos);

    // A game folder answers unchanged; its own project.godot through a link is no project of its own.
    auto game = dir / "a/game";
    ASSERT_EQ(::stat(game.c_str(), &st), 0);
    auto direct = inspect_folder_compatibility({game.string(), UnixFileIdentity{st.st_dev, st.st_ino}},
                                               game.string(), {});
    ASSERT_TRUE(direct);
    EXPECT_TRUE(direct->godotProject);
    EXPECT_TRUE(direct->projectsWithin.empty());
    TempDir linked;
    fs::create_symlink(game / "project.godot", linked / "project.godot");
    ASSERT_EQ(::stat(linked.path().c_str(), &st), 0);
    auto through_link = inspect_folder_compatibility(
        {linked.str(), UnixFileIdentity{st.st_dev, st.st_ino}}, linked.str(), {});
    ASSERT_TRUE(through_link) << through_link.error();
    EXPECT_FALSE(through_link->godotProject);
    EXPECT_TRUE(through_link->projectsWithin.empty());

    auto foreign = check_project_compat_at(dir.str(), WindowsFileIdentity{});
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), "project_root_identity_platform_mismatch");

    // The same path, another folder.
    ASSERT_EQ(::stat(game.c_str(), &st), 0);
    fs::rename(game, dir / "a/old");
    fs::create_directories(game);
    auto replaced = check_project_compat_at(game.string(), UnixFileIdentity{st.st_dev, st.st_ino});
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("project_root_identity_changed")) << replaced.error();
}

}  // namespace
}  // namespace zembrook::compat
