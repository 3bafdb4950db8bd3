// The start-up sweep of what killed processes left, on real folders: the
// own-files writer's temporaries of ended writers go, those of this process
// and of a live one stay; a killed storage move's copies go whole; links and
// near-miss names of either shape are left alone, and so is what a link
// leads to.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "state/storage_locations.hpp"
#include "storage/crash_leftovers.hpp"
#include "support/shell_child.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::list_tree;
using test::write_file;

constexpr std::string_view kHex16 = "0123456789abcdef";
constexpr std::string_view kHex32 = "0123456789abcdef0123456789abcdef";

std::string temporary_of(std::string_view target, pid_t pid) {
    return "." + std::string(target) + "." + std::to_string(pid) + "-0-" + std::string(kHex16) + ".tmp";
}

// A process number that no process has any more: a child already reaped.
pid_t ended_pid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return pid;
}

TEST(CrashLeftovers, TemporariesOfEndedWritersGoAndLiveOnesStay) {
    test::TempDir dir{"zembrook-leftovers"};
    const fs::path data = dir / "data";
    const fs::path outside = dir / "outside";
    const pid_t gone = ended_pid();
    auto live = test::start_shell("sleep 30");

    const std::string dead_top = temporary_of("settings.json", gone);
    const std::string dead_deep = temporary_of("record.json", gone);
    const std::string mine = temporary_of("mine.json", ::getpid());
    const std::string theirs = temporary_of("theirs.json", live.pid());
    write_file(data / dead_top, "half");
    write_file(data / "a" / "b" / dead_deep, "half");
    write_file(data / "a" / mine, "being written");
    write_file(data / theirs, "being written");
    // Near misses and a folder of the shape stay.
    const std::string upper = ".x.json." + std::to_string(gone) + "-0-0123456789ABCDEF.tmp";
    const std::string plain = "x.json." + std::to_string(gone) + "-0-" + std::string(kHex16) + ".tmp";
    write_file(data / upper, "keep");
    write_file(data / plain, "keep");
    write_file(data / temporary_of("folder", gone) / "inside.txt", "keep");
    // A link of the shape stays, and so does the file it leads to.
    write_file(outside / "precious.txt", "precious");
    fs::create_symlink(outside / "precious.txt", data / temporary_of("link.json", gone));
    // A link to a folder is never entered.
    write_file(outside / "far" / dead_top, "not ours to sweep");
    fs::create_symlink(outside / "far", data / "far-link");

    auto before = list_tree(data);
    auto swept = sweep_own_file_temporaries(data);
    EXPECT_TRUE(swept.errors.empty()) << swept.errors.front();
    EXPECT_EQ(swept.removed, 2u);
    EXPECT_EQ(swept.kept, 2u);
    before.erase(dead_top);
    before.erase("a/b/" + dead_deep);
    EXPECT_EQ(list_tree(data), before);
    EXPECT_EQ(test::read_file(outside / "precious.txt"), "precious");
    EXPECT_TRUE(fs::exists(outside / "far" / dead_top));

    ::kill(live.pid(), SIGKILL);
    ::waitpid(live.pid(), nullptr, 0);
}

TEST(CrashLeftovers, MoveCopiesGoWholeAndLinksOfTheShapeStay) {
    test::TempDir dir{"zembrook-leftovers"};
    const fs::path place = dir / "place";
    const fs::path outside = dir / "outside";
    const std::string copy = ".Assets-moving-" + std::string(kHex32);
    write_file(place / copy / "pack" / "deep" / "model.glb", "bytes");
    write_file(place / copy / "index.json", "{}");
    write_file(place / ("video-studio-moving-" + std::string(kHex32)) / "x", "no leading dot");
    write_file(place / (".Other-moving-" + std::string(kHex32)) / "x", "not a kind");
    write_file(place / (".Assets-moving-" + std::string(kHex32.substr(1))) / "x", "31 digits");
    write_file(place / "Assets" / "kept.txt", "the place itself");
    write_file(outside / "target" / "precious.txt", "precious");
    fs::create_symlink(outside / "target", place / (".steam-page-moving-" + std::string(kHex32)));

    auto before = list_tree(place);
    auto swept = sweep_storage_move_copies({place, dir / "missing"});
    EXPECT_TRUE(swept.errors.empty()) << swept.errors.front();
    EXPECT_EQ(swept.removed, 1u);
    std::erase_if(before, [&](const std::string& entry) { return entry.starts_with(copy + "/"); });
    EXPECT_EQ(list_tree(place), before);
    EXPECT_EQ(test::read_file(outside / "target" / "precious.txt"), "precious");
}

// The whole start-up step: the pending record names where a killed move
// copied to; the record goes once its copy is gone. While a move runs the
// copies are not touched, and no move starts while they are swept.
TEST(CrashLeftovers, TheStartUpSweepFollowsThePendingRecordAndStaysOutOfARunningMove) {
    test::TempDir dir{"zembrook-leftovers"};
    const fs::path data = dir / "data";
    const fs::path picked = dir / "picked";
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    const std::string copy = ".video-studio-moving-" + std::string(kHex32);
    write_file(picked / copy / "work" / "clip.json", "{}");
    write_file(data / kStorageMovePendingFileName,
               R"({"schema":"zembrook.storageMovePending.v1","folder":")" + picked.string() + R"("})");
    write_file(data / temporary_of("storage-locations-v1.json", ended_pid()), "half");

    ASSERT_TRUE(begin_storage_move(StorageKind::asset_library));
    auto during_move = sweep_crash_leftovers(data);
    end_storage_move();
    EXPECT_EQ(during_move.removed, 1u);  // the temporary only
    EXPECT_TRUE(fs::exists(picked / copy / "work" / "clip.json"));
    EXPECT_TRUE(fs::exists(data / kStorageMovePendingFileName));

    auto swept = sweep_crash_leftovers(data);
    EXPECT_TRUE(swept.errors.empty()) << swept.errors.front();
    EXPECT_EQ(swept.removed, 1u);
    EXPECT_FALSE(fs::exists(picked / copy));
    EXPECT_FALSE(fs::exists(data / kStorageMovePendingFileName));

    ASSERT_TRUE(storage_registry().hold_moves_for_sweep());
    auto refused = begin_storage_move(StorageKind::asset_library);
    storage_registry().release_moves_for_sweep();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("storage_move_running:")) << refused.error();
    ASSERT_TRUE(begin_storage_move(StorageKind::asset_library));
    end_storage_move();
}

}  // namespace
}  // namespace zembrook
