#include "engines/godot_version.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "engine_copies.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

using namespace std::chrono_literals;
using testing::call_record;
using testing::has_call;
using testing::make_engine_copy;
using testing::process_ends_within;

struct ParseCase {
    std::string_view text;
    std::optional<GodotVersion> version;
    std::string_view formatted;
};

const ParseCase kParse[] = {
    {"4.3.stable.official.77dcf97d8", GodotVersion{4, 3, 0, "stable", false}, "4.3"},
    {"4.2.2.stable.mono.official.15073afe3", GodotVersion{4, 2, 2, "stable", true}, "4.2.2"},
    {"4.4.dev2.official.abc123", GodotVersion{4, 4, 0, "dev2", false}, "4.4-dev2"},
    {"4.5.1.rc1", GodotVersion{4, 5, 1, "rc1", false}, "4.5.1-rc1"},
    {"3.5.3.stable.official", GodotVersion{3, 5, 3, "stable", false}, "3.5.3"},
    {"  +4.3.stable\r", GodotVersion{4, 3, 0, "stable", false}, "4.3"},
    {"4.3.mono.stable", GodotVersion{4, 3, 0, "mono", false}, "4.3-mono"},
    {"4.3", std::nullopt, ""},
    {"4.3.1", std::nullopt, ""},
    {"v4.3.stable", std::nullopt, ""},
    {"4.3..stable", std::nullopt, ""},
    {"4.3.stable-1", std::nullopt, ""},
    {"4..stable", std::nullopt, ""},
    {"4294967296.1.stable", std::nullopt, ""},
    {"-4.1.stable", std::nullopt, ""},
    {"", std::nullopt, ""},
};

TEST(GodotVersionText, ParsesAndFormats) {
    for (const auto& c : kParse) {
        auto parsed = parse_godot_version(c.text);
        EXPECT_EQ(parsed, c.version) << c.text;
        if (parsed) {
            EXPECT_EQ(format_godot_version(*parsed), c.formatted) << c.text;
        }
    }
}

// Reads of the stand-in's "--version" copies: the first line that parses
// wins, whatever the exit status.
struct ReadCase {
    const char* name;
    std::string behaviour;
    std::string answer;  // formatted version, or "error: <text>"
};

TEST(GodotVersionRead, ReadsTheCopies) {
    test::TempDir dir;
    const ReadCase cases[] = {
        {"banner", testing::kBannerCopy, "4.3"},
        {"mono", testing::kMonoCopy, "4.2.2 dotnet"},
        {"series3", testing::kSeries3Copy, "3.5.3"},
        {"unparseable", testing::kUnparseableCopy, "error: godot_engine_not_godot"},
        {"failing", "version=4.1.stable\nversion.exit=3\n", "4.1"},
        {"not-utf8", "version=4.1.stable\\n\xff\n", "error: godot_engine_not_godot"},
        {"flood", testing::kFloodCopy, "error: godot_engine_not_godot"},
        {"grandchild", testing::kGrandchildCopy, "4.7.2"},
    };
    for (const auto& c : cases) {
        auto copy = make_engine_copy(dir / c.name, "godot", c.behaviour);
        auto read = read_godot_version(copy);
        std::string got = read ? format_godot_version(read->version) + (read->version.dotnet ? " dotnet" : "")
                               : "error: " + read.error();
        EXPECT_EQ(got, c.answer) << c.name;
        if (read) {
            EXPECT_EQ(read->executable, copy) << c.name;
        }
        // Whatever it started is gone when the read answers.
        const std::string pid = call_record(copy, "pid");
        ASSERT_FALSE(pid.empty()) << c.name;
        EXPECT_TRUE(process_ends_within(std::stoi(pid), 5s)) << c.name;
        if (const std::string grandchild = call_record(copy, "grandchild"); !grandchild.empty()) {
            EXPECT_TRUE(process_ends_within(std::stoi(grandchild), 5s)) << c.name;
        }
        EXPECT_EQ(call_record(copy, "args"), std::string("--version\0", 10)) << c.name;
    }
}

TEST(GodotVersionRead, HangingEngineIsKilledWithItsGroup) {
    test::TempDir dir;
    auto copy = make_engine_copy(dir / "hang", "godot", std::string(testing::kHangCopy) + "grandchild=hold\n");
    const auto start = std::chrono::steady_clock::now();
    auto read = read_godot_version_within(copy, 1000ms);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "godot_engine_version_timed_out");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_TRUE(process_ends_within(std::stoi(call_record(copy, "pid")), 5s));
    EXPECT_TRUE(process_ends_within(std::stoi(call_record(copy, "grandchild")), 5s));
}

TEST(GodotVersionRead, RefusesWhatIsNotAnEngineWithoutStartingIt) {
    test::TempDir dir;
    test::write_file(dir / "script" / "godot", "#!/bin/sh\necho 4.3.stable\n");
    ::chmod((dir / "script" / "godot").c_str(), 0700);
    test::write_file(dir / "appimage" / "godot", std::string("\x7f" "ELF\x02\x01\x01\x00" "AI\x02\x00\x00\x00\x00\x00", 16));
    ::chmod((dir / "appimage" / "godot").c_str(), 0700);
    std::filesystem::create_directories(dir / "folder" / "godot");
    std::filesystem::create_directories(dir / "fifo");
    ASSERT_EQ(::mkfifo((dir / "fifo" / "godot").c_str(), 0600), 0);
    auto not_executable = make_engine_copy(dir / "noexec", "godot", "");
    ::chmod(not_executable.c_str(), 0600);
    std::filesystem::create_directories(dir / "links");
    std::filesystem::create_symlink(dir / "nowhere", dir / "links" / "broken");

    const std::pair<std::string, std::string> cases[] = {
        {(dir / "script" / "godot").string(), "developer_godot_script"},
        {(dir / "appimage" / "godot").string(), "developer_godot_appimage"},
        {(dir / "folder" / "godot").string(), "godot_engine_not_found"},
        {(dir / "fifo" / "godot").string(), "godot_engine_not_found"},
        {(dir / "missing").string(), "godot_engine_not_found"},
        {(dir / "links" / "broken").string(), "godot_engine_not_found"},
        {not_executable.string() + std::string(1, '\0') + "x", "godot_engine_not_found"},
        {not_executable.string(), "godot_engine_unreadable:Permission denied (os error 13)"},
    };
    for (const auto& [path, error] : cases) {
        auto read = read_godot_version(std::filesystem::path(path));
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error(), error) << path;
    }
    EXPECT_FALSE(has_call(not_executable));
}

TEST(GodotVersionRead, RunsTheFileThatWasChecked) {
    // The child runs from the descriptor the header check read: what
    // /proc/<pid>/exe names is the copy, and argument 0 is its path.
    test::TempDir dir;
    auto copy = make_engine_copy(dir / "engine", "Godot_v4.3-stable_linux.x86_64", "version=4.3.stable\n");
    auto read = read_godot_version(copy);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->executable, copy);
    EXPECT_EQ(call_record(copy, "mode"), "version");
}

// Debian's Godot 3 (scripts/install-deps): a real engine, which prints its
// version and ends with status 255.
TEST(GodotVersionRead, ReadsDebiansGodot3) {
    const std::filesystem::path engine = "/usr/bin/godot3";
    if (!std::filesystem::exists(engine)) GTEST_SKIP() << "godot3 is not installed";
    auto read = read_godot_version(engine);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->version.major, 3u);
    EXPECT_EQ(read->version.status, "stable");
    EXPECT_EQ(read->executable, engine);
}

}  // namespace
}  // namespace zembrook::engines
