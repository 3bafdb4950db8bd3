// The desktop entry of a program run from an AppImage: its exact text, the
// icon beside it, nothing rewritten when nothing changed, and the refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "lifecycle/desktop_entry.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::lifecycle {
namespace {

namespace fs = std::filesystem;

struct Fixture {
    test::TempDir dir{"zembrook-entry"};
    std::map<std::string, std::string> vars;

    // An image file in a folder whose name has a space, its mount folder
    // with the icon, and a data home.
    explicit Fixture(std::string image_folder = "My Apps") {
        fs::create_directories(dir / image_folder);
        fs::create_directories(dir / "mount");
        test::write_file(dir / image_folder / "Zembrook.AppImage", "image");
        test::write_file(dir / "mount/zembrook.png", "png bytes");
        vars["APPIMAGE"] = (dir / image_folder / "Zembrook.AppImage").string();
        vars["APPDIR"] = (dir / "mount").string();
        vars["XDG_DATA_HOME"] = (dir / "data").string();
        vars["HOME"] = (dir / "home").string();
    }
    EnvLookup env() const {
        return [this](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(std::string(name));
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
    }
    fs::path entry() const { return dir / "data/applications/zembrook-desktop.desktop"; }
    fs::path icon() const { return dir / "data/icons/hicolor/1024x1024/apps/zembrook.png"; }
};

TEST(DesktopEntry, IsWrittenOnceFromTheImage) {
    Fixture f;
    ASSERT_TRUE(write_desktop_entry(f.env()));
    EXPECT_EQ(test::read_file(f.entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Zembrook\n"
              "Comment=Free AI game maker built on Godot\n"
              "Exec=\"" + f.vars["APPIMAGE"] + "\" %U\n"
              "Icon=" + f.icon().string() + "\n"
              "Terminal=false\n"
              "Categories=Development;IDE;\n"
              "StartupWMClass=zembrook-desktop\n");
    EXPECT_EQ(test::read_file(f.icon()), "png bytes");

    // A second start from the same image leaves both files as they are.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(f.entry().c_str(), &before), 0);
    ASSERT_TRUE(write_desktop_entry(f.env()));
    ASSERT_EQ(::stat(f.entry().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(fs::exists(f.entry().string() + ".zembrook-new"));

    // Without XDG_DATA_HOME the data home is below HOME.
    f.vars.erase("XDG_DATA_HOME");
    ASSERT_TRUE(write_desktop_entry(f.env()));
    EXPECT_TRUE(fs::exists(f.dir / "home/.local/share/applications/zembrook-desktop.desktop"));
}

TEST(DesktopEntry, TheSchemeHandlerEntryNamesTheImage) {
    EXPECT_EQ(deep_link_handler_text("/opt/Z.AppImage"),
              "[Desktop Entry]\nType=Application\nName=Zembrook\nExec=\"/opt/Z.AppImage\" %u\nTerminal=false\n"
              "NoDisplay=true\nMimeType=x-scheme-handler/zembrook;\n");
}

TEST(DesktopEntry, RefusesWhatItCannotWriteSafely) {
    struct Case {
        std::string image_folder;
        std::map<std::string, std::optional<std::string>> changes;
        std::string error;  // empty: success with nothing written
    };
    const Case cases[] = {
        {"a$HOME", {}, "path_needs_escaping"},
        {"say \"hi\"", {}, "path_needs_escaping"},
        {"back`tick`", {}, "path_needs_escaping"},
        {"plain", {{"APPIMAGE", std::nullopt}}, ""},
        {"plain", {{"APPIMAGE", "relative/Z.AppImage"}}, ""},
        {"plain", {{"APPDIR", std::nullopt}}, "appdir_unset"},
        {"plain", {{"XDG_DATA_HOME", "relative"}, {"HOME", std::nullopt}}, "home_unset"},
        {"plain", {{"APPDIR", "/nonexistent-mount"}}, "icon_unreadable:No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        Fixture f(c.image_folder);
        for (const auto& [k, v] : c.changes) {
            if (v) f.vars[k] = *v;
            else f.vars.erase(k);
        }
        auto written = write_desktop_entry(f.env());
        if (c.error.empty()) {
            EXPECT_TRUE(written) << c.image_folder << " " << written.error();
        } else {
            ASSERT_FALSE(written) << c.image_folder;
            EXPECT_EQ(written.error(), c.error) << c.image_folder;
        }
        EXPECT_FALSE(fs::exists(f.entry())) << c.image_folder;
    }
}

}  // namespace
}  // namespace zembrook::lifecycle
