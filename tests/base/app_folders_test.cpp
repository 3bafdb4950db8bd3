#include <gtest/gtest.h>

#include "base/app_folders.hpp"

namespace zembrook {
namespace {

TEST(AppFolders, DataFolderFromTheEnvironment) {
    struct Case {
        std::optional<std::string_view> xdg, home;
        std::string_view folder;  // or the error
    };
    const Case cases[] = {
        {"/xdg", "/home/ann", "/xdg/com.zembrook.desktop"},
        {"data", "/home/ann", "/home/ann/.local/share/com.zembrook.desktop"},
        {"", "/home/ann", "/home/ann/.local/share/com.zembrook.desktop"},
        {std::nullopt, "/home/ann", "/home/ann/.local/share/com.zembrook.desktop"},
        {"/xdg", std::nullopt, "/xdg/com.zembrook.desktop"},
        {std::nullopt, "", "app_data_folder_unavailable"},
        {"data", std::nullopt, "app_data_folder_unavailable"},
    };
    for (const auto& c : cases) {
        auto folder = app_data_folder_from(c.xdg, c.home);
        EXPECT_EQ(folder ? folder->string() : folder.error(), c.folder) << c.xdg.value_or("(unset)");
    }
}

TEST(AppFolders, ResourcesTwoFoldersUpFromTheExecutable) {
    struct Case { std::string_view exe, folder; };
    const Case cases[] = {
        {"/usr/bin/zembrook-desktop", "/usr/lib/Zembrook/vava662"},
        {"/opt/z/stage/bin/zembrook-desktop", "/opt/z/stage/lib/Zembrook/vava662"},
        {"/bin/zembrook-desktop", "/lib/Zembrook/vava662"},
        {"/zembrook-desktop", "missing"},
        {"/", "missing"},
    };
    for (const auto& c : cases) {
        auto folder = resources_folder_of_exe(c.exe, "missing");
        EXPECT_EQ(folder ? folder->string() : folder.error(), c.folder) << c.exe;
    }
}

}  // namespace
}  // namespace zembrook
