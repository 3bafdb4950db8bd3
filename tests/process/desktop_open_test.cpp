// The opener's environment: an AppImage's own folders are taken out of the
// search variables of every "xdg-open" child, the program's own variables
// are removed, and the blocking opener waits
// for the child and answers success whatever its status.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "process/desktop_open.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

using Env = std::map<std::string, std::string>;

std::vector<EnvironmentChange> changes_for(const Env& env) {
    return appimage_environment_changes([&](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

TEST(AppImageEnvironment, TakesTheImagesFoldersOutOfTheSearchVariables) {
    struct Case {
        Env env;
        std::vector<EnvironmentChange> changes;
    };
    const Case cases[] = {
        // No image: nothing changes.
        {{{"LD_LIBRARY_PATH", "/tmp/.mount_x/usr/lib"}}, {}},
        {{{"APPDIR", ""}, {"LD_LIBRARY_PATH", "/tmp/.mount_x/usr/lib"}}, {}},
        // The mount folder, with or without its trailing "/", and empty pieces go.
        {{{"APPDIR", "/tmp/.mount_x/"}, {"LD_LIBRARY_PATH", "/tmp/.mount_x/usr/lib::/usr/lib"}},
         {{"LD_LIBRARY_PATH", "/usr/lib"}}},
        {{{"APPDIR", "/tmp/.mount_x"}, {"PYTHONPATH", "/tmp/.mount_x"}}, {{"PYTHONPATH", std::nullopt}}},
        // A folder that only shares the prefix stays; order is kept.
        {{{"APPDIR", "/tmp/.mount_x"}, {"PATH", "/tmp/.mount_xy/bin:/tmp/.mount_x/bin:/usr/bin"}},
         {{"PATH", "/tmp/.mount_xy/bin:/usr/bin"}}},
        // Variables in the table's order; an unlisted one is left alone.
        {{{"APPDIR", "/m"}, {"XDG_DATA_DIRS", "/m/share:/usr/share"}, {"GTK_PATH", "/m/gtk"}, {"OTHER", "/m/x"}},
         {{"GTK_PATH", std::nullopt}, {"XDG_DATA_DIRS", "/usr/share"}}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
        EXPECT_EQ(changes_for(c.env), c.changes) << label;
    }
}

TEST(AppImageEnvironment, TheProgramsOwnVariablesAreRemovedInAnyCase) {
    const std::vector<std::string_view> entries = {
        "ZEMBROOK_BRIDGE_PORT=4100", "PATH=/usr/bin", "zembrook_lower=1", "ZEMBROOK_=x", "ZEMBROOKX=1",
        "MY_ZEMBROOK_X=1",           "ZEMBROOK_BRIDGE_PORT=4200", "ZEMBROOK_NO_VALUE"};
    const std::vector<EnvironmentChange> removed = {{"ZEMBROOK_BRIDGE_PORT", std::nullopt},
                                                    {"zembrook_lower", std::nullopt},
                                                    {"ZEMBROOK_", std::nullopt},
                                                    {"ZEMBROOK_NO_VALUE", std::nullopt}};
    EXPECT_EQ(own_variable_removals(entries), removed);
}

struct ScopedEnv {
    ScopedEnv(const char* name, std::string value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultBrowser, TheChildGetsTheCleanedEnvironmentAndItsFailureIsNotSeen) {
    test::TempDir dir;
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ScopedEnv path("PATH", test::fakes_dir() + ":/tmp/.mount_q/usr/bin:" + old_path);
    ScopedEnv appdir("APPDIR", "/tmp/.mount_q");
    ScopedEnv libs("LD_LIBRARY_PATH", "/tmp/.mount_q/usr/lib");
    ScopedEnv data("XDG_DATA_DIRS", "/tmp/.mount_q/usr/share:/usr/share");
    ScopedEnv log("XDG_OPEN_STANDIN_LOG", (dir / "opened.txt").string());
    ScopedEnv env_log("XDG_OPEN_STANDIN_ENV_LOG", (dir / "env.txt").string());
    ScopedEnv status("XDG_OPEN_STANDIN_EXIT", "4");
    ScopedEnv bridge("ZEMBROOK_BRIDGE_PORT", "4100");

    // "-u" and "X=y" look like env's own arguments: they reach xdg-open as they are.
    for (std::string target : {"https://example.com/?a=1&b", "-u", "X=y"}) {
        auto opened = open_in_default_browser(target);
        ASSERT_TRUE(opened) << opened.error();
    }
    EXPECT_EQ(test::read_file(dir / "opened.txt"), "https://example.com/?a=1&b\n-u\nX=y\n");
    auto env = test::read_file(dir / "env.txt");
    EXPECT_EQ(env.find("LD_LIBRARY_PATH="), std::string::npos) << env;
    EXPECT_EQ(env.find("ZEMBROOK_"), std::string::npos) << env;
    EXPECT_NE(env.find("\nXDG_DATA_DIRS=/usr/share\n"), std::string::npos) << env;
    // APPDIR itself stays; PATH loses the image's folder.
    auto path_at = env.find("\nPATH=");
    ASSERT_NE(path_at, std::string::npos) << env;
    auto path_line = env.substr(path_at + 1, env.find('\n', path_at + 1) - path_at - 1);
    EXPECT_EQ(path_line.find(".mount_q"), std::string::npos) << path_line;
    EXPECT_NE(path_line.find(test::fakes_dir()), std::string::npos) << path_line;
}

TEST(DefaultBrowser, WithoutAnOpenerItFailsWithTheSystemsText) {
    test::TempDir dir;
    ScopedEnv path("PATH", dir.str());
    auto opened = open_in_default_browser("https://example.com/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "default_browser_open_failed:No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zembrook
