#include "engines/discovery.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/env_override.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) { test::write_file(path, "x"); }

std::vector<std::string> described(const std::vector<EngineCandidate>& candidates, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.source + " " + fs::relative(c.path, root).string());
    return out;
}

TEST(GodotName, PassesGodotNamedRegularFiles) {
    test::TempDir dir;
    for (const char* name : {"Godot_v4.3-stable_linux.x86_64", "GODOT.EXE", "godot", "my-godot", "godo"}) touch(dir / name);
    fs::create_directories(dir / "godot-folder");
    fs::create_symlink(dir / "godot", dir / "godot-link");
    fs::create_symlink(dir / "nowhere", dir / "godot-broken");
    const std::pair<const char*, bool> cases[] = {
        {"Godot_v4.3-stable_linux.x86_64", true}, {"GODOT.EXE", true}, {"godot", true},
        {"godot-link", true}, {"my-godot", false}, {"godo", false},
        {"godot-folder", false}, {"godot-broken", false}, {"godot-missing", false},
    };
    for (const auto& [name, passes] : cases) EXPECT_EQ(is_godot_executable_name(dir / name), passes) << name;
}

// Everywhere discovery looks, under a fresh home: PATH first (godot before
// godot4, a folder listed twice found twice), $GODOT one level deep, .gdvm
// three levels, Desktop and Downloads two levels; links to folders are not
// entered and a snap launcher becomes its program.
TEST(GodotDiscovery, FindsEnginesUnderAFreshHome) {
    test::TempDir dir;
    test::EnvOverride env;
    const fs::path home = dir / "home";
    const fs::path bin = dir / "bin";
    touch(bin / "godot");
    touch(bin / "godot4");
    touch(bin / "godot3");
    const fs::path env_folder = dir / "engines";
    touch(env_folder / "godot-a");
    touch(env_folder / "sub" / "godot-b");
    touch(env_folder / "sub" / "deeper" / "godot-c");
    touch(home / ".gdvm" / "a" / "b" / "c" / "godot");
    touch(home / ".gdvm" / "a" / "b" / "c" / "d" / "godot");
    touch(home / "Desktop" / "Godot" / "godot");
    touch(home / "Desktop" / "a" / "b" / "godot");
    touch(home / "Desktop" / "a" / "b" / "c" / "godot");
    touch(home / "Desktop" / "my-godot");
    fs::create_symlink(env_folder, home / "Desktop" / "linked-engines");
    touch(home / "Downloads" / "Godot_v4.3-stable_linux.x86_64");

    // A snap made by the test: /snap/bin/godot-4 links to a file named snap.
    const fs::path snap = dir / "snap";
    touch(dir / "usr" / "bin" / "snap");
    fs::create_directories(snap / "bin");
    fs::create_symlink(dir / "usr" / "bin" / "snap", snap / "bin" / "godot-4");
    test::write_file(snap / "godot-4" / "current" / "meta" / "snap.yaml",
                     "name: godot-4\napps:\n  godot-4:\n    command: bin/godot4 --verbose\n");
    touch(snap / "godot-4" / "current" / "bin" / "godot4");
    fs::create_symlink(snap / "bin" / "godot-4", home / "Downloads" / "godot-snap");

    env.set("PATH", (bin.string() + ":" + (dir / "none").string() + ":" + bin.string()));
    env.set("GODOT", env_folder);
    env.set("HOME", home);
    env.set("USERPROFILE", "");

    auto found = described(find_godot_engines(), dir.path());
    // Listing order inside a folder is the file system's: compare each
    // source's group as a set, and the groups' order.
    auto group = [&](const std::string& source) {
        std::vector<std::string> out;
        for (const auto& f : found)
            if (f.starts_with(source + " ")) out.push_back(f);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + 4),
              (std::vector<std::string>{"path bin/godot", "path bin/godot4", "path bin/godot", "path bin/godot4"}));
    EXPECT_EQ(group("godotenv"), (std::vector<std::string>{"godotenv engines/godot-a", "godotenv engines/sub/godot-b"}));
    EXPECT_EQ(group("gdvm"), (std::vector<std::string>{"gdvm home/.gdvm/a/b/c/godot"}));
    EXPECT_EQ(group("folder"), (std::vector<std::string>{
                                   "folder home/Desktop/Godot/godot",
                                   "folder home/Desktop/a/b/godot",
                                   "folder home/Downloads/Godot_v4.3-stable_linux.x86_64",
                                   "folder snap/godot-4/current/bin/godot4",
                               }));
    ASSERT_EQ(found.size(), 4u + 2 + 1 + 4);
    std::vector<std::string> sources;
    for (const auto& f : found) sources.push_back(f.substr(0, f.find(' ')));
    EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end(), [](const std::string& a, const std::string& b) {
        auto rank = [](const std::string& s) { return s == "path" ? 0 : s == "godotenv" ? 1 : s == "gdvm" ? 2 : 3; };
        return rank(a) < rank(b);
    }));
}

TEST(GodotDiscovery, HomeAndGodotVariables) {
    test::TempDir dir;
    test::EnvOverride env;
    touch(dir / "profile" / "Desktop" / "godot");
    touch(dir / "home" / "Desktop" / "godot");
    touch(dir / "opt" / "engine4");
    env.set("PATH", "");
    env.set("GODOT", (dir / "opt" / "engine4"));
    env.set("HOME", (dir / "home"));

    env.set("USERPROFILE", (dir / "profile"));
    EXPECT_EQ(described(find_godot_engines(), dir.path()), std::vector<std::string>{"folder profile/Desktop/godot"});
    env.set("USERPROFILE", "");
    EXPECT_EQ(described(find_godot_engines(), dir.path()), std::vector<std::string>{"folder home/Desktop/godot"});
    env.set("USERPROFILE", std::nullopt);
    env.set("HOME", std::nullopt);
    EXPECT_TRUE(find_godot_engines().empty());
}

struct SnapCase {
    const char* yaml;
    const char* app;
    std::optional<std::string> command;
};

const SnapCase kSnapCommands[] = {
    {"apps:\n  godot-4:\n    command: bin/godot4 --verbose\n", "godot-4", "bin/godot4"},
    {"apps:\n  godot-4:\n    command: $SNAP/bin/godot4\n", "godot-4", "bin/godot4"},
    {"apps:\n  godot-4:\n    command: ${SNAP}/bin/godot4\n", "godot-4", "bin/godot4"},
    {"apps:\r\n  'editor':\r\n    # a comment\r\n\r\n    command: \"bin/godot\"\r\n", "editor", "bin/godot"},
    {"apps:\n  other:\n    command: bin/other\n  godot:\n    plugs: [x]\n    command: usr/bin//godot/\n", "godot",
     "usr/bin//godot/"},
    {"apps:\n  godot:\n    environment:\n      command: bin/nested\n    command: bin/godot\n", "godot", "bin/godot"},
    {"apps:\n  godot:\n    command: /usr/bin/godot\n", "godot", std::nullopt},
    {"apps:\n  godot:\n    command: bin/../../godot\n", "godot", std::nullopt},
    {"apps:\n  godot:\n    command: ./bin/godot\n", "godot", std::nullopt},
    {"apps:\n  godot:\n    command:\n", "godot", std::nullopt},
    {" apps:\n  godot:\n    command: bin/godot\n", "godot", std::nullopt},
    {"name: x\n", "godot", std::nullopt},
    {"apps:\n  godot:\n      environment: {}\n    command: bin/godot\n", "godot", std::nullopt},
    {"apps:\n  godot:\nparts:\n  godot:\n    command: bin/godot\n", "godot", std::nullopt},
    {"apps:\n  godot.editor:\n    command: bin/godot\n", "godot", std::nullopt},
};

TEST(SnapCommand, FindsTheAppsCommand) {
    for (const auto& c : kSnapCommands)
        EXPECT_EQ(find_snap_app_command(c.yaml, c.app), c.command) << c.yaml;
}

TEST(GodotExecutable, ResolvesLaunchersAndWrappers) {
    test::TempDir dir;
    touch(dir / "usr" / "bin" / "snap");
    fs::create_directories(dir / "snap" / "bin");
    // godot.editor: snap godot, app editor.
    fs::create_symlink(dir / "usr" / "bin" / "snap", dir / "snap" / "bin" / "godot.editor");
    test::write_file(dir / "snap" / "godot" / "current" / "meta" / "snap.yaml",
                     "apps:\n  editor:\n    command: bin/godot\n  broken:\n    command: /bin/godot\n");
    fs::create_symlink("../../usr/bin/snap", dir / "snap" / "bin" / "godot.broken");
    // A description over the size cap is not read: no launcher.
    fs::create_symlink(dir / "usr" / "bin" / "snap", dir / "snap" / "bin" / "big");
    test::write_file(dir / "snap" / "big" / "current" / "meta" / "snap.yaml",
                     "apps:\n  big:\n    command: bin/big\n" + std::string(kMaxSnapYamlBytes, '#'));
    // A chain of 41 links never reaches the launcher's target.
    fs::path chain = dir / "usr" / "bin" / "snap";
    for (int i = 0; i < 41; ++i) {
        fs::path next = dir / "chain" / ("l" + std::to_string(i));
        fs::create_directories(next.parent_path());
        fs::create_symlink(chain, next);
        chain = next;
    }
    touch(dir / "win" / "Godot_v4.3-stable_win64_console.exe");
    touch(dir / "win" / "Godot_v4.3-stable_win64.exe");
    touch(dir / "alone" / "Godot_v4.3-stable_win64_CONSOLE.EXE");

    const std::pair<fs::path, std::string> cases[] = {
        {dir / "snap" / "bin" / "godot.editor", (dir / "snap" / "godot" / "current" / "bin" / "godot").string()},
        {dir / "snap" / "bin" / "godot.broken", "error: developer_godot_snap_unresolved"},
        {dir / "snap" / "bin" / "big", (dir / "snap" / "bin" / "big").string()},
        {chain, chain.string()},
        {dir / "win" / "Godot_v4.3-stable_win64_console.exe", (dir / "win" / "Godot_v4.3-stable_win64.exe").string()},
        {dir / "alone" / "Godot_v4.3-stable_win64_CONSOLE.EXE",
         (dir / "alone" / "Godot_v4.3-stable_win64_CONSOLE.EXE").string()},
    };
    for (const auto& [path, expected] : cases) {
        auto resolved = resolve_godot_executable(path);
        EXPECT_EQ(resolved ? resolved->string() : "error: " + resolved.error(), expected) << path;
    }
}

}  // namespace
}  // namespace zembrook::engines
