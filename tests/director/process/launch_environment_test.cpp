#include "director/process/launch_environment.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace zembrook::director {
namespace {
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(LaunchEnvironmentTest, SafeSessionNames) {
    struct {
        std::string key, name;
    } cases[] = {
        {"chat 42/\xc3\xa9", "chat-42"}, {"///", "session"}, {"a--b", "a--b"}, {"-x-", "x"},
        {"", "session"},                  {"a-/b", "a--b"},   {"op.1_x", "op.1_x"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_session_name(c.key), c.name) << c.key;
}

TEST(LaunchEnvironmentTest, SessionTreeIsMadePrivateAndRepairedAfterAWideMode) {
    test::TempDir support;
    const fs::path base = support / "codex-app-server-v1";
    ASSERT_FALSE(prepare_session_tree(base, "chat 1"));
    const fs::path home = base / "sessions" / "chat-1" / "codex-home";
    for (const fs::path& folder : {base, base / "sessions", base / "sessions" / "chat-1", home, home / "sqlite",
                                   home / "log", support / "director-home-v1", support / "node-compile-cache"})
        EXPECT_EQ(mode_of(folder), 0700u) << folder;

    ::chmod(home.c_str(), 0755);
    ASSERT_FALSE(prepare_session_tree(base, "chat 1"));
    EXPECT_EQ(mode_of(home), 0700u);
}

TEST(LaunchEnvironmentTest, APlantedLinkOrFileFailsAndItsTargetKeepsItsMode) {
    const char* kNotPrivate =
        "local_director_unavailable;diagnostic=codex_app_server_storage_unsafe_after_codex_app_server_storage_"
        "assert_not_a_private_directory;phase=starting_app_server";
    for (std::string planted : {"codex-home", "director-home-v1"}) {
        SCOPED_TRACE(planted);
        test::TempDir support;
        const fs::path base = support / "codex-app-server-v1";
        const fs::path target = support / "elsewhere";
        fs::create_directories(target);
        ::chmod(target.c_str(), 0755);
        fs::path at = planted == "codex-home" ? base / "sessions" / "c" / "codex-home" : support / planted;
        fs::create_directories(at.parent_path());
        fs::create_directory_symlink(target, at);
        auto failure = prepare_session_tree(base, "c");
        ASSERT_TRUE(failure);
        EXPECT_EQ(format_director_failure_code(*failure), kNotPrivate);
        EXPECT_EQ(mode_of(target), 0755u);
    }
    test::TempDir support;
    test::write_file(support / "codex-app-server-v1", "a file");
    auto failure = prepare_session_tree(support / "codex-app-server-v1", "c");
    ASSERT_TRUE(failure);
    EXPECT_EQ(format_director_failure_code(*failure), kNotPrivate);
}

TEST(LaunchEnvironmentTest, StorageFailureDiagnosticsFollowTheError) {
    EXPECT_EQ(*session_storage_failure(EACCES, false).diagnostic_code,
              "codex_app_server_storage_unsafe_after_codex_app_server_storage_errno_eperm_mkdir");
    EXPECT_EQ(*session_storage_failure(ENOSPC, false).diagnostic_code,
              "codex_app_server_storage_unsafe_after_codex_app_server_storage_errno_absent_mkdir");
}

TEST(LaunchEnvironmentTest, EnvironmentIsExactlyTheFourVariablesInOrder) {
    CoordinatorCommand command;
    command.set_env("HOME", "/home/person");
    command.set_env("https_proxy", "http://proxy");
    ASSERT_TRUE(apply_coordinator_environment(command, "/s"));
    using Env = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(command.env, (Env{{"NODE_COMPILE_CACHE", "/s/node-compile-cache"},
                                {"PATH", "/usr/bin:/bin"},
                                {"HOME", "/s/director-home-v1"},
                                {"ZEMBROOK_COORDINATOR_OWNED_PROCESS_GROUP", "1"}}));
}

TEST(LaunchEnvironmentTest, AccountFileOnlyAsARegularFile) {
    test::TempDir support;
    EXPECT_FALSE(director_account_auth_file(support.path()));
    test::write_file(support / "real.json", "{}");
    fs::create_directories(support / "director-account-v1");
    fs::create_symlink(support / "real.json", support / "director-account-v1" / "auth.json");
    EXPECT_FALSE(director_account_auth_file(support.path()));
    fs::remove(support / "director-account-v1" / "auth.json");
    test::write_file(support / "director-account-v1" / "auth.json", "{}");
    EXPECT_EQ(director_account_auth_file(support.path()), support / "director-account-v1" / "auth.json");
}

}  // namespace
}  // namespace zembrook::director
