// The folder scan over real folders: the real inspection, wrapped only to
// count its runs or to cancel it mid-walk, and the cache on an injected clock.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "codec/record.hpp"
#include "compat/folder_scan.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::compat {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

struct Scanner {
    ReportClock::time_point now = ReportClock::time_point{} + 1000h;
    CompatReportCache cache{[this] { return now; }};
    int inspections = 0;
    FolderCompatCheck check = [this](const engines::SelectedFolder& folder, std::string_view path,
                                     const StopCheck& stop) {
        ++inspections;
        return check_folder_compatibility(folder, path, stop);
    };
    Result<CompatibilityScan> scan(const fs::path& path, std::optional<std::string> check_id, bool reuse) {
        return scan_folder_body({path.string(), std::move(check_id), reuse}, cache, check);
    }
};

void set_old_mtime(const fs::path& folder) {
    const timespec times[2] = {{1'000'000, 5}, {1'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

TEST(CompatFolderScan, ReusesAKeptReportOnlyAsAllowed) {
    enum class Between { nothing, a_minute, a_child_added, folder_replaced };
    const struct {
        const char* name;
        std::optional<std::string> first_check_id;
        Between between;
        bool second_reuses;
        int inspections;
    } cases[] = {
        {"reuse soon after", "scan-a", Between::nothing, true, 1},
        {"no reuse asked", "scan-a", Between::nothing, false, 2},
        {"first scan without a check id", std::nullopt, Between::nothing, true, 2},
        {"a minute later", "scan-a", Between::a_minute, true, 2},
        {"a child added", "scan-a", Between::a_child_added, true, 2},
        {"the folder replaced", "scan-a", Between::folder_replaced, true, 2},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path game = dir / "game";
        write_file(game / "project.godot", "config_version=5\n[application]\nconfig/name=\"Old\"\n");
        set_old_mtime(game);
        Scanner scanner;
        auto first = scanner.scan(game, c.first_check_id, false);
        ASSERT_TRUE(first.has_value()) << c.name << ": " << first.error();
        switch (c.between) {
            case Between::nothing: break;
            case Between::a_minute: scanner.now += 60s; break;
            case Between::a_child_added: write_file(game / "player.gd", "extends Node\n"); break;
            case Between::folder_replaced:
                write_file(dir / "fresh/project.godot", "config_version=5\n");
                set_old_mtime(dir / "fresh");
                fs::remove_all(game);
                fs::rename(dir / "fresh", game);
                set_old_mtime(game);
                break;
        }
        auto second = scanner.scan(game, "scan-b", c.second_reuses);
        ASSERT_TRUE(second.has_value()) << c.name << ": " << second.error();
        EXPECT_EQ(scanner.inspections, c.inspections) << c.name;
        if (c.inspections == 1) {
            EXPECT_EQ(codec::write(*second), codec::write(*first)) << c.name;
        }
    }
}

TEST(CompatFolderScan, ResolvedFolderOnlyWhenThePathWasNotCanonical) {
    TempDir dir;
    fs::create_directories(dir / "real/inner");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const std::string canonical = fs::canonical(dir / "real").string();
    const struct {
        std::string given;
        std::optional<std::string> resolved;
    } cases[] = {
        {canonical, std::nullopt},
        {canonical + "/", std::nullopt},
        {canonical + "//./", std::nullopt},
        {(dir / "link").string(), canonical},
        {(dir / "real/inner/..").string(), canonical},
    };
    Scanner scanner;
    for (bool reuse : {false, true}) {
        for (const auto& c : cases) {
            // The first pass keeps a report under a check id; the second is
            // served from it and still answers for its own path.
            auto scan = scanner.scan(c.given, "scan-r", reuse);
            ASSERT_TRUE(scan.has_value()) << c.given << ": " << scan.error();
            EXPECT_EQ(scan->resolvedFolder, c.resolved) << c.given << (reuse ? " (reused)" : "");
            auto json = codec::write(*scan);
            EXPECT_EQ(json.find("resolvedFolder") != std::string::npos, c.resolved.has_value()) << json;
        }
    }
    EXPECT_EQ(scanner.inspections, 5);
}

TEST(CompatFolderScan, FolderCheckErrorsAndCancellationKeepNothing) {
    TempDir dir;
    write_file(dir / "file.txt", "");
    for (int i = 0; i < 8; ++i) write_file(dir / ("tree/d" + std::to_string(i)) / "x.gd", "");
    Scanner scanner;
    auto missing = scanner.scan(dir / "gone", "scan-e", false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("selected_folder_unavailable:")) << missing.error();
    EXPECT_EQ(scanner.scan(dir / "file.txt", "scan-e", false).error(), "selected_folder_is_not_directory");

    // The page cancels the check id while the inspection walks the tree.
    int stops = 0;
    scanner.check = [&](const engines::SelectedFolder& folder, std::string_view path, const StopCheck& stop) {
        ++scanner.inspections;
        StopCheck cancelling = [&]() -> Status {
            if (++stops == 3) {
                EXPECT_TRUE(engines::cancel_folder_check("scan-c"));
            }
            return stop();
        };
        return check_folder_compatibility(folder, path, cancelling);
    };
    auto cancelled = scanner.scan(dir / "tree", "scan-c", false);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), engines::kFolderCheckCancelled);
    EXPECT_GE(stops, 3);
    EXPECT_EQ(scanner.cache.size(), 0u);
    EXPECT_FALSE(engines::folder_check_registered("scan-c"));
    // Nothing was kept, so a reuse inspects again.
    scanner.check = [&](const engines::SelectedFolder& folder, std::string_view path, const StopCheck& stop) {
        ++scanner.inspections;
        return check_folder_compatibility(folder, path, stop);
    };
    ASSERT_TRUE(scanner.scan(dir / "tree", "scan-d", true).has_value());
    EXPECT_EQ(scanner.inspections, 2);
    EXPECT_EQ(scanner.cache.size(), 1u);
}

}  // namespace
}  // namespace zembrook::compat
