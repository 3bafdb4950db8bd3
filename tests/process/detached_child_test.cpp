#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "process/captured_child.hpp"
#include "process/desktop_open.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The whole file once it exists and is not empty, within ten seconds.
std::optional<std::string> wait_for_file(const fs::path& path) {
    bool written = test::wait_until(
        [&] {
            std::error_code ec;
            return fs::file_size(path, ec) > 0 && !ec;
        },
        10s);
    if (!written) return std::nullopt;
    return test::read_file(path);
}

// No child of this process is left, running or ended.
bool has_no_children() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(DetachedChild, RunsInItsOwnSessionAndIsNobodysChildHere) {
    test::TempDir dir;
    // Its output away from ours, so nothing waits on it once the test ends.
    const std::string script = R"(echo $$ > "$1.part" && mv "$1.part" "$1"; exec sleep 30 >/dev/null 2>&1)";
    auto started = start_detached_child("/bin/sh", {"sh", "-c", script, "sh", (dir / "pid").string()});
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(has_no_children());

    auto pid_text = wait_for_file(dir / "pid");
    ASSERT_TRUE(pid_text);
    pid_t pid = std::stoi(*pid_text);
    // /proc/<pid>/stat: pid (name) state ppid pgrp session ...
    std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    EXPECT_NE(parent, ::getpid());
    EXPECT_EQ(session, pid);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0"), fs::path("/dev/null"));
    ::kill(pid, SIGKILL);
}

TEST(DetachedChild, ACannotStartIsTheSystemsError) {
    test::TempDir dir;
    test::write_file(dir / "not-executable", "#!/bin/sh\n");
    struct Case { fs::path program; std::string error; };
    const Case cases[] = {
        {dir / "missing", "No such file or directory (os error 2)"},
        {dir / "not-executable", "Permission denied (os error 13)"},
        {dir.path(), "Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        auto started = start_detached_child(c.program, {});
        ASSERT_FALSE(started) << c.program;
        EXPECT_EQ(started.error(), c.error) << c.program;
        EXPECT_TRUE(has_no_children()) << c.program;
    }
}

TEST(DesktopOpen, HandsTheTargetToXdgOpenFromPath) {
    test::TempDir dir;
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("XDG_OPEN_STANDIN_LOG", (dir / "opened.txt").c_str(), 1);
    setenv("PATH", (test::fakes_dir() + ":" + old_path).c_str(), 1);
    auto opened = open_with_desktop("https://example.com/a b");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(wait_for_file(dir / "opened.txt"), "https://example.com/a b\n");

    setenv("PATH", dir.str().c_str(), 1);
    opened = open_with_desktop("https://example.com/");
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("XDG_OPEN_STANDIN_LOG");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zembrook
