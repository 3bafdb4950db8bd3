#include "process/child_environment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include "path_policy/owned_fd.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;

TEST(ChildEnvironment, DotnetPathKeepsOneDotnetAndTheSystemFolders) {
    TempDir dir;
    write_file(dir / "other" / "dotnet", "");
    fs::create_directories(dir / "folder" / "dotnet");
    fs::create_directories(dir / "linked");
    fs::create_symlink(dir / "other" / "dotnet", dir / "linked" / "dotnet");
    std::string other = (dir / "other").string(), folder = (dir / "folder").string(), linked = (dir / "linked").string();
    struct Case {
        std::optional<std::string> base;
        std::string path;
    };
    const Case cases[] = {
        {std::nullopt, "/r"},
        {":/usr/bin::/opt/x", "/r:/usr/bin:/opt/x"},
        {other + ":/bin:" + folder + ":" + linked, "/r:/bin:" + folder},
        {"/usr/local/bin:/sbin", "/r:/usr/local/bin:/sbin"},
    };
    for (const auto& c : cases) EXPECT_EQ(process::build_dotnet_path("/r", c.base), c.path) << c.base.value_or("none");
    EXPECT_EQ(process::build_dotnet_path("/a:b", std::string("/usr/bin")), "/a:b");
}

TEST(ChildEnvironment, DotnetVariablesAndTheRemovedPath) {
    process::ChildCommand command;
    command.remove_env("PATH");
    process::apply_dotnet_environment(command, "/sdk", fs::path("/data"));
    EXPECT_EQ(command.env.at("PATH"), "/sdk");
    EXPECT_EQ(command.env.at("DOTNET_ROOT"), "/sdk");
    EXPECT_EQ(command.env.at("ZEMBROOK_DOTNET_ROOT"), "/sdk");
    EXPECT_EQ(command.env.at("NUGET_PACKAGES"), "/data/dotnet/nuget-packages");
    EXPECT_EQ(command.env.at("DOTNET_CLI_TELEMETRY_OPTOUT"), "1");

    process::ChildCommand mixed;
    mixed.set_env("Path", "/opt/y");
    process::apply_dotnet_environment(mixed, "/sdk", std::nullopt);
    EXPECT_EQ(mixed.env.at("PATH"), "/sdk:/opt/y");
    EXPECT_EQ(mixed.env.at("Path"), "/opt/y");
    EXPECT_FALSE(mixed.env.contains("NUGET_PACKAGES"));
}

TEST(ChildEnvironment, PrivateProfileOnlyForHeadlessEditorRunsOfOwnedProjects) {
    TempDir dir;
    fs::path data = dir / "data";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        fs::path project;
        bool made_elsewhere;
        bool private_home;
    };
    const Case cases[] = {
        {"owned editor run", {"--headless", "--editor", "--path", "."}, data / "projects" / "a", false, true},
        {"made elsewhere", {"--headless", "-e"}, dir / "elsewhere", true, true},
        {"the person's project", {"--headless", "--editor"}, dir / "mine", false, false},
        {"not an editor run", {"--headless", "--import"}, data / "projects" / "a", false, false},
    };
    for (const auto& c : cases) {
        process::ChildCommand command;
        command.args = c.args;
        ASSERT_TRUE(process::apply_editor_host_environment(command, c.project, data, c.made_elsewhere)) << c.name;
        EXPECT_EQ(command.env.contains("HOME"), c.private_home) << c.name;
        if (c.private_home) {
            EXPECT_EQ(command.env.at("XDG_DATA_HOME"), (data / "editor-host" / "home" / ".local" / "share").string());
            EXPECT_TRUE(fs::is_directory(data / "editor-host" / "home" / ".cache"));
        }
    }
    write_file(dir / "blocked" / "editor-host", "a file where a folder goes");
    process::ChildCommand command;
    command.args = {"--headless", "--editor"};
    auto blocked = process::apply_editor_host_environment(command, dir / "blocked" / "p", dir / "blocked", false);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "hosted_editor_profile_unmade:HOME:Not a directory (os error 20)");
}

TEST(ChildEnvironment, EditorCacheClearingTakesOnlyTheCacheFiles) {
    TempDir dir;
    fs::path editor = dir / "project" / ".godot" / "editor";
    write_file(editor / "filesystem_cache10", "a");
    write_file(editor / "filesystem_cache8", "b");
    write_file(editor / "filesystem_cach", "too short");
    write_file(editor / "project_metadata.cfg", "c");
    write_file(editor / "sub" / "filesystem_cache10", "d");
    fs::create_directories(editor / "filesystem_cache_folder");
    write_file(dir / "elsewhere" / "kept", "e");
    fs::create_symlink(dir / "elsewhere" / "kept", editor / "filesystem_cache_link");
    UniqueFd project(::open((dir / "project").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    process::clear_editor_filesystem_cache(project.get());
    EXPECT_FALSE(fs::exists(editor / "filesystem_cache10"));
    EXPECT_FALSE(fs::exists(editor / "filesystem_cache8"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(editor / "filesystem_cache_link")));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "kept"));
    EXPECT_TRUE(fs::exists(editor / "filesystem_cach"));
    EXPECT_TRUE(fs::exists(editor / "project_metadata.cfg"));
    EXPECT_TRUE(fs::exists(editor / "sub" / "filesystem_cache10"));
    EXPECT_TRUE(fs::is_directory(editor / "filesystem_cache_folder"));

    UniqueFd bare(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    process::clear_editor_filesystem_cache(bare.get());  // no ".godot": nothing happens
}

}  // namespace
}  // namespace zembrook::test

namespace zembrook::test {
namespace {

// An engine folder, optionally with a runtime of `version` beside it and a
// GodotSharp folder (a .NET build).
fs::path make_engine(const fs::path& folder, const std::string& runtime_version, bool dotnet_build) {
    fs::create_directories(folder);
    write_file(folder / "godot", "");
    if (!runtime_version.empty()) {
        write_file(folder / "dotnet" / "dotnet", "");
        write_file(folder / "dotnet/host/fxr" / runtime_version / "libhostfxr.so", "");
        fs::create_directories(folder / "dotnet/shared/Microsoft.NETCore.App" / runtime_version);
    }
    if (dotnet_build) fs::create_directories(folder / "GodotSharp");
    return folder / "godot";
}

TEST(ChildEnvironment, DotnetRootChoiceTakesTheFirstThatAnswers) {
    TempDir dir;
    const fs::path with_runtime = make_engine(dir / "a", "8.0.11", false);
    const fs::path net_build = make_engine(dir / "b", "", true);
    const fs::path plain = make_engine(dir / "c", "", false);
    const fs::path pinned = make_engine(dir / "pinned", "8.0.11", false);
    const fs::path managed = dir / "managed";

    using Services = process::DotnetSdkServices;
    auto version = [](std::string v) { return [v]() -> std::optional<std::string> { return v; }; };
    auto with = [&](auto edit) {
        Services s;
        s.first_cached_pinned_godot = [&]() -> std::optional<fs::path> { return pinned; };
        edit(s);
        return s;
    };
    struct Case {
        const char* what;
        fs::path engine;
        Services services;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"no service answers", with_runtime, with([](Services&) {}), std::nullopt},
        {"a runtime beside the engine", with_runtime, with([&](Services& s) { s.pinned_runtime_version = version("8.0.11"); }),
         dir / "a" / "dotnet"},
        {"beside it, but another version", with_runtime,
         with([&](Services& s) { s.pinned_runtime_version = version("9.0.0"); }), std::nullopt},
        {"a .NET engine takes the pinned engine's runtime", net_build,
         with([&](Services& s) { s.pinned_runtime_version = version("8.0.11"); }), dir / "pinned" / "dotnet"},
        {"a plain engine does not", plain, with([&](Services& s) { s.pinned_runtime_version = version("8.0.11"); }),
         std::nullopt},
        {"the program's own SDK comes before any runtime", with_runtime, with([&](Services& s) {
             s.pinned_runtime_version = version("8.0.11");
             s.managed_sdk_root = [&]() -> std::optional<fs::path> { return managed; };
         }), managed},
        {"the project's SDK choice comes first", with_runtime, with([&](Services& s) {
             s.managed_sdk_root = [&]() -> std::optional<fs::path> { return managed; };
             s.root_versions = [](const fs::path&) { return std::vector<std::string>{"8.0.404"}; };
             s.godot_sharp_major_version = [](const fs::path&) -> std::optional<int> { return 8; };
             s.choose_project_sdk = [&](const std::optional<fs::path>& project, bool known, int major,
                                        const std::optional<std::vector<std::string>>& versions) -> std::optional<fs::path> {
                 if (project != dir / "game" || !known || major != 8 || versions != std::vector<std::string>{"8.0.404"})
                     return std::nullopt;
                 return dir / "chosen";
             };
         }), dir / "chosen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(process::resolve_dotnet_root_for_godot(c.engine, dir / "game", c.services), c.expected) << c.what;
}

TEST(ChildEnvironment, DotnetRootIsAppliedOrRefreshedOnlyAsTheCommandAsks) {
    TempDir dir;
    const fs::path engine = make_engine(dir / "e", "8.0.11", false);
    process::DotnetSdkServices services;
    services.pinned_runtime_version = [] { return std::optional<std::string>("8.0.11"); };
    const std::string root = (dir / "e" / "dotnet").string();

    process::ChildCommand fresh{engine.string(), {}, {}};
    process::apply_project_dotnet_environment(fresh, dir / "game", services, dir / "data");
    EXPECT_EQ(fresh.env["ZEMBROOK_DOTNET_ROOT"], root);
    EXPECT_EQ(fresh.env["NUGET_PACKAGES"], (dir / "data/dotnet/nuget-packages").string());

    process::ChildCommand chosen{engine.string(), {}, {}};
    chosen.set_env("ZEMBROOK_DOTNET_ROOT", "/opt/mine");
    auto before = chosen.env;
    process::apply_project_dotnet_environment(chosen, dir / "game", services, std::nullopt);
    EXPECT_EQ(chosen.env, before) << "a root the command already names stays";
    process::refresh_dotnet_environment(chosen, dir / "game", services, std::nullopt);
    EXPECT_EQ(chosen.env["ZEMBROOK_DOTNET_ROOT"], root) << "a prepared command is chosen for again";

    process::ChildCommand plain{engine.string(), {}, {}};
    process::refresh_dotnet_environment(plain, dir / "game", services, std::nullopt);
    EXPECT_TRUE(plain.env.empty()) << "a command without .NET is left alone";
}

}  // namespace
}  // namespace zembrook::test
