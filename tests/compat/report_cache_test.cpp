// The cache of folder reports on an injected clock, over real folders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "compat/report_cache.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::compat {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

struct FakeClock {
    ReportClock::time_point now = ReportClock::time_point{} + 1000h;
    ReportCache<std::string>::Now fn() {
        return [this] { return now; };
    }
};

// A fixed, old modification time, so a child added in the same clock tick as
// the store still changes it.
void age_folder_mtime(const fs::path& folder) {
    const timespec times[2] = {{1'000'000, 5}, {1'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

engines::SelectedFolder identity_of(const fs::path& folder) {
    auto read = engines::read_selected_folder_identity(folder.string());
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(engines::SelectedFolder{});
}

TEST(CompatReportCache, ServesOnlyYoungReportsOfTheUnchangedFolder) {
    enum class Change { none, add_child, remove_child, replace_folder, touch_child_content };
    const struct {
        const char* name;
        std::chrono::nanoseconds after;
        Change change;
        bool served;
    } cases[] = {
        {"at once", 0s, Change::none, true},
        {"just under the limit", 60s - 1ns, Change::none, true},
        {"at the limit", 60s, Change::none, false},
        {"after the limit", 61s, Change::none, false},
        {"a child added", 1s, Change::add_child, false},
        {"a child removed", 1s, Change::remove_child, false},
        {"the folder replaced under its name", 1s, Change::replace_folder, false},
        // A file's own content is not the folder's: the folder stays the same.
        {"a child's content changed", 1s, Change::touch_child_content, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path game = dir / "game";
        write_file(game / "project.godot", "config_version=5\n");
        age_folder_mtime(game);
        FakeClock clock;
        ReportCache<std::string> cache(clock.fn());
        auto folder = identity_of(game);
        cache.store(folder, read_folder_modified_time(folder.path), "report");
        clock.now += c.after;
        switch (c.change) {
            case Change::none: break;
            case Change::add_child: write_file(game / "new.gd", ""); break;
            case Change::remove_child: fs::remove(game / "project.godot"); break;
            case Change::replace_folder:
                // Made beside the old one first, so it cannot reuse its inode.
                write_file(dir / "fresh/project.godot", "config_version=5\n");
                age_folder_mtime(dir / "fresh");
                fs::remove_all(game);
                fs::rename(dir / "fresh", game);
                age_folder_mtime(game);
                break;
            case Change::touch_child_content: write_file(game / "project.godot", "config_version=4\n"); break;
        }
        auto now_folder = identity_of(game);
        auto served = cache.lookup(now_folder, kScanReuseAge);
        EXPECT_EQ(served.has_value(), c.served) << c.name;
        if (served) {
            EXPECT_EQ(*served, "report") << c.name;
        }
    }
}

TEST(CompatReportCache, NeverServesWithoutAKnownTimeOrAnotherFoldersEntry) {
    TempDir dir;
    write_file(dir / "a/x", "");
    write_file(dir / "b/x", "");
    FakeClock clock;
    ReportCache<std::string> cache(clock.fn());
    auto a = identity_of(dir / "a");
    auto b = identity_of(dir / "b");
    cache.store(a, std::nullopt, "a without time");
    EXPECT_FALSE(cache.lookup(a, kScanReuseAge).has_value());
    cache.store(b, read_folder_modified_time(b.path), "b");
    EXPECT_FALSE(cache.lookup(a, kScanReuseAge).has_value());
    // The entry is found by path, but the identity must be the stored one.
    auto b_under_a_name = b;
    b_under_a_name.path = a.path;
    EXPECT_FALSE(cache.lookup(b_under_a_name, kScanReuseAge).has_value());
    // The later store for a path replaces the earlier one.
    cache.store(b, read_folder_modified_time(b.path), "b again");
    EXPECT_EQ(cache.lookup(b, kScanReuseAge).value_or(""), "b again");
    // A longer age limit serves what the scan's limit no longer does.
    clock.now += 120s;
    EXPECT_FALSE(cache.lookup(b, kScanReuseAge).has_value());
    EXPECT_EQ(cache.lookup(b, 900s).value_or(""), "b again");
}

TEST(CompatReportCache, AStoreSweepsEntriesOf900SecondsOrMore) {
    TempDir dir;
    write_file(dir / "old/x", "");
    write_file(dir / "mid/x", "");
    write_file(dir / "new/x", "");
    FakeClock clock;
    ReportCache<std::string> cache(clock.fn());
    cache.store(identity_of(dir / "old"), std::nullopt, "old");
    clock.now += 100s;
    cache.store(identity_of(dir / "mid"), std::nullopt, "mid");
    clock.now += 800s - 1ns;  // old is 899.999... s: kept
    cache.store(identity_of(dir / "new"), std::nullopt, "new");
    EXPECT_EQ(cache.size(), 3u);
    clock.now += 1ns;  // old is 900 s: dropped by the next store, mid stays
    cache.store(identity_of(dir / "new"), std::nullopt, "new");
    EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace zembrook::compat
