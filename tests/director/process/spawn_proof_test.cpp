#include "director/process/spawn_proof.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "process/spawned_child.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::director {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Sleeper {
    process::StartedChild child;
    explicit Sleeper(const fs::path& program) {
        process::SpawnRequest request;
        request.program = program.string();
        request.argv = {program.string(), "30"};
        child = process::spawn_child(request).value();
    }
    ~Sleeper() {
        ::kill(child.pid(), SIGKILL);
        (void)test::wait_until([&] { return process::poll_child_exit(child).value().has_value(); }, 10s);
    }
};

TEST(SpawnProofTest, TheRunningFileMustBeTheExpectedOne) {
    test::TempDir dir;
    const fs::path copy = dir / "sleeper";
    fs::copy_file("/bin/sleep", copy);
    fs::create_symlink(copy, dir / "link");
    Sleeper sleeper(copy);
    const pid_t pid = sleeper.child.pid();
    ASSERT_TRUE(test::wait_until([&] { return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe") == copy; }, 10s));

    EXPECT_TRUE(prove_spawned_executable(pid, copy));
    EXPECT_TRUE(prove_spawned_executable(pid, dir / "link"));
    EXPECT_EQ(prove_spawned_executable(pid, "/bin/true").error(), "local_director_spawned_executable_identity_mismatch");
    EXPECT_EQ(prove_spawned_executable(pid, dir / "missing").error(), "local_director_spawned_executable_query_failed");

    // Swapped on disk after the spawn: the kernel names the old file deleted.
    fs::remove(copy);
    fs::copy_file("/bin/sleep", copy);
    EXPECT_EQ(prove_spawned_executable(pid, copy).error(), "local_director_spawned_executable_identity_mismatch");
}

TEST(SpawnProofTest, AMissingEditorIsReportedAndTheTurnGoesOn) {
    test::TempDir dir;
    ::testing::internal::CaptureStderr();
    auto editor = resolve_turn_godot_editor(dir / "resources", dir / "game", dir / "local.sqlite3");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(editor, nullptr);
    EXPECT_NE(err.find("director_turn_setup_failed:godot_editor\n"), std::string::npos) << err;
}

TEST(SpawnProofTest, AJobRootWithoutAJournalIsRemovedUnlessSomethingElseStandsThere) {
    test::TempDir data;
    const std::string id = "0b6c9a52-2f8e-4d43-9d4b-1c2f6a7e8d90";
    const fs::path jobs = data / "jobs";
    fs::create_directories(jobs / id / "inner");
    test::write_file(jobs / id / "inner" / "f.txt", "x");
    JobRootCleanup cleanup{jobs / id, data.path(), data.path()};
    EXPECT_TRUE(cleanup_operation_job_root(cleanup));
    EXPECT_FALSE(fs::exists(jobs / id));
    EXPECT_EQ(cleanup_operation_job_root(cleanup).error(), "local_director_operation_job_root_cleanup_failed");

    fs::create_directories(data / "elsewhere");
    test::write_file(data / "elsewhere" / "kept.txt", "x");
    fs::create_directory_symlink(data / "elsewhere", jobs / id);
    EXPECT_EQ(cleanup_operation_job_root(cleanup).error(), "local_director_operation_job_root_substituted");
    EXPECT_TRUE(fs::exists(data / "elsewhere" / "kept.txt"));
}

}  // namespace
}  // namespace zembrook::director
