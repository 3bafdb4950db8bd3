// The default games folder and the person's own folders, from a real
// user-dirs file in a temporary home.

#include "storage/user_dirs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// "{home}" and "{dir}" stand for the home and the temporary folder.
std::string filled(std::string text, const fs::path& home, const fs::path& dir) {
    for (auto [mark, value] : {std::pair<std::string, std::string>{"{home}", home.string()}, {"{dir}", dir.string()}})
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), value);
    return text;
}

class UserDirs : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        fs::create_directories(home());
    }
    void TearDown() override {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    fs::path home() const { return dir_ / "home"; }

    TempDir dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(UserDirs, TheGamesFolderFollowsTheDocumentsLineElseFallsBack) {
    struct Case {
        const char* name;
        std::optional<std::string> file;   // user-dirs.dirs in {home}/.config
        std::vector<std::string> folders;  // made before asking
        std::string expected;
        const char* home_env = "{home}/";
        const char* config_env = nullptr;
    };
    const Case cases[] = {
        {"no file, with Documents", std::nullopt, {"{home}/Documents"}, "{home}/Documents/Zembrook"},
        {"no file, no Documents", std::nullopt, {}, "{home}/Zembrook"},
        {"below the home, CRLF and spaces around =",
         "# written by the desktop\r\nXDG_DOCUMENTS_DIR = \"$HOME/Dokumente\"\r\n", {"{home}/Dokumente"},
         "{home}/Dokumente/Zembrook"},
        {"an absolute folder with escaped quotes and a trailing slash",
         "XDG_DOCUMENTS_DIR=\"{dir}/My \\\"Docs\\\"/\"\n", {"{dir}/My \"Docs\""}, "{dir}/My \"Docs\"/Zembrook"},
        {"exactly $HOME", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", {"{home}/Documents"}, "{home}/Documents/Zembrook"},
        {"exactly $HOME/", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", {"{home}/Documents"}, "{home}/Documents/Zembrook"},
        {"the home by its path", "XDG_DOCUMENTS_DIR=\"{home}//\"\n", {}, "{home}/Zembrook"},
        {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Dokumente\n", {"{home}/Dokumente"}, "{home}/Zembrook"},
        {"relative", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", {"{home}/Dokumente"}, "{home}/Zembrook"},
        {"another variable", "XDG_DOCUMENTS_DIR=\"$XDG/Dokumente\"\n", {}, "{home}/Zembrook"},
        {"a trailing backslash", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\\\"\n", {"{home}/Dokumente"},
         "{home}/Zembrook"},
        {"the second of two lines malformed",
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\n", {"{home}/Dokumente"},
         "{home}/Zembrook"},
        {"the later of two lines wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n",
         {"{home}/A", "{home}/B"}, "{home}/B/Zembrook"},
        {"a folder that does not exist", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", {"{home}/Documents"},
         "{home}/Documents/Zembrook"},
        {"other keys only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n#XDG_DOCUMENTS_DIR=\"$HOME/Music\"\n", {"{home}/Music"},
         "{home}/Zembrook"},
        {"not UTF-8", "XDG_DOCUMENTS_DIR=\"$HOME/Dok\xff\"\n", {"{home}/Dok\xff"}, "{home}/Zembrook"},
        {"larger than the cap",
         std::string(kUserDirsMaxBytes, '#') + "\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", {"{home}/Dokumente"},
         "{home}/Zembrook"},
        {"a relative XDG_CONFIG_HOME is passed over", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", {"{home}/Dokumente"},
         "{home}/Dokumente/Zembrook", "{home}", ".config-elsewhere"},
        {"HOME only a slash", std::nullopt, {}, "project_parent_unavailable", "/"},
        {"HOME empty", std::nullopt, {}, "project_parent_unavailable", ""},
        {"HOME unset", std::nullopt, {}, "project_parent_unavailable", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        fs::create_directories(home());
        if (c.file) write_file(home() / ".config/user-dirs.dirs", filled(*c.file, home(), dir_.path()));
        for (const auto& folder : c.folders) fs::create_directories(filled(folder, home(), dir_.path()));
        if (c.home_env) setenv("HOME", filled(c.home_env, home(), dir_.path()).c_str(), 1);
        else unsetenv("HOME");
        if (c.config_env) setenv("XDG_CONFIG_HOME", c.config_env, 1);
        else unsetenv("XDG_CONFIG_HOME");
        auto folder = resolve_documents_games_folder();
        if (c.expected.starts_with('{')) {
            ASSERT_TRUE(folder) << folder.error();
            EXPECT_EQ(folder->string(), filled(c.expected, home(), dir_.path()));
        } else {
            EXPECT_EQ(folder.error(), c.expected);
        }
    }
}

TEST_F(UserDirs, APipeInPlaceOfTheFileIsNeverWaitedOn) {
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    fs::create_directories(dir_ / "config");
    fs::create_directories(home() / "Documents");
    ASSERT_EQ(::mkfifo((dir_ / "config/user-dirs.dirs").c_str(), 0600), 0);
    // No writer ever opens the pipe: a reader that waited on it would never
    // answer, so the answer is awaited with a deadline on a thread of its own.
    auto answer = std::make_shared<std::promise<Result<fs::path>>>();
    auto future = answer->get_future();
    std::thread([answer] { answer->set_value(resolve_documents_games_folder()); }).detach();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get().value(), home() / "Documents/Zembrook");
}

TEST_F(UserDirs, TheVideosFolderUsesTheSameReader) {
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    write_file(dir_ / "config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_DOCUMENTS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(resolve_videos_base_folder().value(), home() / "Videos/Zembrook");  // Filme does not exist yet
    fs::create_directories(home() / "Filme");
    EXPECT_EQ(resolve_videos_base_folder().value(), home() / "Filme/Zembrook");
    EXPECT_EQ(xdg_user_dir("XDG_VIDEOS_DIR"), home() / "Filme");
    EXPECT_EQ(xdg_user_dir("XDG_MUSIC_DIR"), std::nullopt);
}

}  // namespace
}  // namespace zembrook
