#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/crash_recorder.hpp"
#include "base/app_version.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

ChildRun crash(const std::string& mode, const fs::path& folder) {
    std::string probe = std::string(std::getenv("ZEMBROOK_BUILD_DIR")) + "/tests/app/crash_probe";
    // The sanitizer's own fault and abort reports would stand in front of
    // ours; the handlers before ours are then the system's defaults.
    return run_child({.program = probe,
                      .args = {mode, folder.string()},
                      .env = {{"ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0"}}});
}

TEST(CrashRecorder, AThreadsCrashIsRecordedAndTheDefaultHandlerStillRuns) {
    TempDir dir;
    auto run = crash("throw-on-thread", dir.path());
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGABRT);
    EXPECT_NE(run.err.find("terminate called after throwing an instance of 'std::runtime_error'"), std::string::npos)
        << run.err;
    auto record = json::parse(read_file(dir / "last-panic-v1.json"));
    EXPECT_EQ(record.dump().substr(0, 12), R"({"atUnixMs":)");
    EXPECT_GT(record["atUnixMs"].get<std::uint64_t>(), 1600000000000u);
    EXPECT_EQ(record["message"], "ui \"stuck\"\nhard");
    EXPECT_EQ(record["location"], "");
    EXPECT_EQ(record["thread"], "zembrook-ui-watch");
    EXPECT_FALSE(fs::exists(dir / "startup-diagnostic-v1.json"));
}

// A named pipe planted at the crash record's temporary name (it carries the
// process number, which the child knows before it runs the probe) would
// turn the crash into a hang inside the handler: it is removed, and the
// record written beside it as usual.
TEST(CrashRecorder, APipeAtTheTemporaryNameNeitherHangsNorStopsTheRecord) {
    TempDir dir;
    std::string probe = std::string(std::getenv("ZEMBROOK_BUILD_DIR")) + "/tests/app/crash_probe";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string pipe = (dir / ("last-panic-v1.json." + std::to_string(::getpid()) + ".part")).string();
        if (::mkfifo(pipe.c_str(), 0600) != 0) ::_exit(3);
        ::setenv("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0", 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execl(probe.c_str(), probe.c_str(), "throw-on-thread", dir.str().c_str(), static_cast<char*>(nullptr));
        ::_exit(4);
    }
    int status = 0;
    bool ended = wait_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the crash hung";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    auto record = json::parse(read_file(dir / "last-panic-v1.json"));
    EXPECT_EQ(record["thread"], "zembrook-ui-watch");
}

TEST(CrashRecorder, ACrashWithoutTextGivesAnEmptyMessage) {
    TempDir dir;
    // A link planted at the record is replaced, never written through.
    write_file(dir / "elsewhere", "theirs");
    fs::create_symlink(dir / "elsewhere", dir / "last-panic-v1.json");
    auto run = crash("throw-number", dir.path());
    EXPECT_EQ(run.signal, SIGABRT);
    EXPECT_FALSE(fs::is_symlink(dir / "last-panic-v1.json"));
    auto record = json::parse(read_file(dir / "last-panic-v1.json"));
    EXPECT_EQ(record["message"], "");
    EXPECT_EQ(record["thread"], "main");
    EXPECT_EQ(read_file(dir / "elsewhere"), "theirs");
    EXPECT_EQ(fs::status(dir / "last-panic-v1.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // no part file left beside
}

TEST(CrashRecorder, AMainThreadFaultBeforeTheSessionLeavesAStartupDiagnostic) {
    TempDir dir;
    auto data = dir / "not/yet/made";
    auto run = crash("fault-on-main", data);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGSEGV);
    std::string text = std::string(app::kShellSetupFailedCode) + ":fatal signal 11 (SIGSEGV) at ";
    EXPECT_NE(run.err.find("[zembrook-desktop] " + text + "\n"), std::string::npos) << run.err;
    auto diagnostic = read_file(data / "startup-diagnostic-v1.json");
    auto record = json::parse(diagnostic);
    EXPECT_EQ(record["schemaVersion"], 1);
    EXPECT_EQ(record["component"], "zembrook-desktop");
    EXPECT_EQ(record["error"], text);
    EXPECT_EQ(record["appVersion"], std::string(kAppVersion));
    EXPECT_EQ(record["pid"].get<int>() > 0, true);
    EXPECT_TRUE(diagnostic.starts_with("{\n  \"schemaVersion\": 1,\n  \"recordedAt\": \"")) << diagnostic;
    EXPECT_FALSE(fs::exists(data / "last-panic-v1.json"));
    EXPECT_EQ(fs::status(dir / "not").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(data / "startup-diagnostic-v1.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// A stack overflow leaves no stack for the handler on the thread itself:
// each named thread has a signal stack of its own, so it is still recorded.
TEST(CrashRecorder, AStackOverflowOnANamedThreadIsRecorded) {
    TempDir dir;
    auto run = crash("overflow-on-thread", dir.path());
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGSEGV) << run.err;
    auto record = json::parse(read_file(dir / "last-panic-v1.json"));
    EXPECT_EQ(record["thread"], "command-blocking");
    EXPECT_NE(record["message"].get<std::string>().find("SIGSEGV"), std::string::npos) << record.dump();
}

TEST(CrashRecorder, OtherThreadsWriteNothingBeforeTheSession) {
    TempDir dir;
    auto run = crash("throw-on-thread-early", dir.path());
    EXPECT_EQ(run.signal, SIGABRT);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CrashRecorder, RecordsAreWrittenAsTheProgramsJsonWriterWritesThem) {
    app::FixedText record;
    app::render_panic_record(record, 1714564800123, "a\tb\x01\"\\é", "src/x.cpp:12", "zembrook-bridge");
    EXPECT_EQ(record.view(),
              R"({"atUnixMs":1714564800123,"message":"a\tb\u0001\"\\é","location":"src/x.cpp:12","thread":"zembrook-bridge"})");

    app::FixedText diagnostic;
    app::render_startup_diagnostic(diagnostic, 951782400000, std::string(100, 'c'), std::string(5000, 'e'), 7, "b:1");
    auto parsed = json::parse(diagnostic.view());
    EXPECT_EQ(parsed["recordedAt"], "2000-02-29T00:00:00.000Z");
    EXPECT_EQ(parsed["component"].get<std::string>().size(), 64u);
    EXPECT_EQ(parsed["error"].get<std::string>().size(), 4096u);
    EXPECT_EQ(parsed["processStart"], "b:1");

    // At its longest, with every character escaped or of several bytes, the
    // record still reads, cut between characters.
    std::string wide;
    for (int i = 0; i < 5000; ++i) wide += i % 2 ? "\x01" : "\xf0\x9f\x98\x80";
    app::FixedText longest;
    app::render_startup_diagnostic(longest, 0, std::string(100, '\x02'), wide, 7, "b:1");
    auto read = json::parse(longest.view(), nullptr, false);
    ASSERT_FALSE(read.is_discarded());
    EXPECT_EQ(read["error"].get<std::string>(), wide.substr(0, 2048 * 5));
    EXPECT_EQ(read["component"].get<std::string>(), std::string(64, '\x02'));
}

TEST(CrashRecorder, DatesCrossLeapYearsAndCenturies) {
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951868799999, "2000-02-29T23:59:59.999Z"},
        {4107542400007, "2100-03-01T00:00:00.007Z"},
        {1714564800123, "2024-05-01T12:00:00.123Z"},
    };
    for (auto [ms, text] : cases) {
        app::FixedText out;
        app::append_rfc3339_millis(out, ms);
        EXPECT_EQ(out.view(), text) << ms;
    }
}

}  // namespace
}  // namespace zembrook::test
