#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/os_error.hpp"
#include "path_policy/bounded_scan.hpp"
#include "path_policy/direct_visits.hpp"
#include "path_policy/io_hooks.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/rooted_test_support.hpp"
#include "path_policy/scan_front_ends.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::outcome;
using test::RootedTest;

class Scan : public RootedTest {
protected:
    void set_mtime(const std::string& relative, time_t seconds) {
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, relative.empty() ? project().c_str() : at(relative).c_str(), times,
                              AT_SYMLINK_NOFOLLOW),
                  0);
    }
    static std::vector<std::string> paths(const std::vector<RootedPathEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.path + (e.is_directory ? "/" : ""));
        return out;
    }
};

TEST_F(Scan, ListsFoldersAfterTheirContentWithTotals) {
    write("dir/one", "1");
    write("dir/two", "22");
    write("top", "333");
    mkdirs("dir/empty");
    set_mtime("dir/one", 1000);
    set_mtime("dir/empty", 500);
    set_mtime("top", 3000);
    set_mtime("dir/two", 2000);
    set_mtime("dir", 1500);
    set_mtime("", 1200);
    auto result = scan_rooted_tree(root(), {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->entry_count, 5u);
    EXPECT_EQ(result->entries.size(), 5u);
    EXPECT_EQ(result->total_bytes, 6u);
    EXPECT_EQ(result->oldest_mtime, 500);
    EXPECT_EQ(result->newest_mtime, 3000);
    auto position = [&](const std::string& p) {
        auto it = std::find_if(result->entries.begin(), result->entries.end(), [&](auto& e) { return e.path == p; });
        return it - result->entries.begin();
    };
    EXPECT_LT(position("dir/one"), position("dir"));
    EXPECT_LT(position("dir/two"), position("dir"));
    EXPECT_LT(position("dir/empty"), position("dir"));
    struct stat st {};
    ::stat(at("dir/one").c_str(), &st);
    const auto& one = result->entries[position("dir/one")];
    EXPECT_EQ(one.inode, st.st_ino);
    EXPECT_FALSE(one.is_directory);
    EXPECT_TRUE(identity_is(one.identity, st.st_dev, st.st_ino));
}

TEST_F(Scan, AnEmptyRootReportsItsOwnTime) {
    set_mtime("", 4242);
    auto summary = measure_rooted_tree(root(), 0, 0, 0);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->entry_count, 0u);
    EXPECT_EQ(summary->total_bytes, 0u);
    EXPECT_EQ(summary->oldest_mtime, 4242);
    EXPECT_EQ(summary->newest_mtime, 4242);
}

TEST_F(Scan, LimitsAreInclusiveAndFailInsteadOfTruncating) {
    write("a", "12");
    write("d/b", "345");
    const struct {
        std::uint64_t entries, bytes, depth;
        std::string answer;
    } cases[] = {
        {3, 5, 2, "ok"},
        {2, 5, 2, "project_rooted_scan_entry_limit_exceeded"},
        {3, 4, 2, "project_rooted_scan_byte_limit_exceeded"},
        {3, 5, 1, "project_rooted_scan_depth_limit_exceeded"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(scan_rooted_entries(root(), c.entries, c.bytes, c.depth)), c.answer)
            << c.entries << " " << c.bytes << " " << c.depth;
    }
    // An empty sub-folder at the deepest allowed level is listed.
    fs::remove_all(at("d"));
    mkdirs("d");
    EXPECT_EQ(paths(scan_rooted_entries(root(), 2, 5, 1).value()).size(), 2u);
}

TEST_F(Scan, AFullListFailsEvenOnALinkOrASkippedFolder) {
    // The count is checked when a name is met, before its kind is known.
    symlink("anything", "link");
    RootedScanOptions options;
    options.max_entries = 0;
    options.allow_symlinks = true;
    EXPECT_EQ(outcome(scan_rooted_tree(root(), options)), "project_rooted_scan_entry_limit_exceeded");
    fs::remove(at("link"));
    mkdirs("skipped");
    options.skip_folder = [](std::string_view) { return true; };
    EXPECT_EQ(outcome(scan_rooted_tree(root(), options)), "project_rooted_scan_entry_limit_exceeded");
}

TEST_F(Scan, LinksAreRefusedOrRecordedApartButNeverFollowed) {
    write("real/file", "x");
    symlink(outside(), "real/out");
    EXPECT_EQ(outcome(scan_rooted_entries(root(), kNoLimit, kNoLimit, kNoLimit)),
              "project_rooted_scan_symlink_rejected:real/out");
    RootedScanOptions options;
    options.allow_symlinks = true;
    auto result = scan_rooted_tree(root(), options).value();
    EXPECT_EQ(result.symlinks, std::vector<std::string>{"real/out"});
    EXPECT_EQ(result.entry_count, 2u);
    EXPECT_EQ(paths(index_rooted_tree(root()).value()).size(), 2u);
}

TEST_F(Scan, SpecialFilesAreRefusedEvenWithLinksAllowed) {
    fifo("pipe");
    RootedScanOptions options;
    options.allow_symlinks = true;
    EXPECT_EQ(outcome(scan_rooted_tree(root(), options)), "project_rooted_scan_special_file_rejected");
    fs::remove(at("pipe"));
    socket("sock");
    EXPECT_EQ(outcome(index_rooted_tree(root())), "project_rooted_scan_special_file_rejected");
}

// The index has no limit on entries or bytes, but stops at the layer's
// depth with its error.
TEST_F(Scan, TheIndexStopsAtTheLayersDepth) {
    std::string chain = "d";
    for (int level = 1; level < 64; ++level) chain += "/d";
    mkdirs(chain);
    auto index = index_rooted_tree(root());
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->size(), 64u);
    for (int level = 0; level < 136; ++level) chain += "/d";
    mkdirs(chain);
    EXPECT_EQ(outcome(index_rooted_tree(root())), "project_rooted_scan_depth_limit_exceeded");
}

int open_descriptors() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A deep walk holds a few descriptors, not one per level; its results are the
// same as ever, each folder after its content.
TEST_F(Scan, ADeepWalkHoldsAFewDescriptorsNotOnePerLevel) {
    std::string chain = "d";
    for (int level = 1; level < 60; ++level) chain += "/d";
    write(chain + "/file", "x");
    write("d/d/side", "y");
    const int before = open_descriptors();
    int most = before;
    RootedScanOptions options;
    options.stop = [&]() -> Status {
        most = std::max(most, open_descriptors());
        return {};
    };
    auto result = scan_rooted_tree(root(), options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_LE(most - before, 4);
    EXPECT_EQ(open_descriptors(), before);
    ASSERT_EQ(result->entries.size(), 62u);
    std::vector<std::string> order;
    for (const auto& e : result->entries) order.push_back(e.path);
    EXPECT_EQ(order.back(), "d");
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto slash = order[i].rfind('/');
        if (slash == std::string::npos) continue;
        auto parent = std::find(order.begin(), order.end(), order[i].substr(0, slash));
        EXPECT_GT(parent - order.begin(), static_cast<std::ptrdiff_t>(i)) << order[i];
    }
}

TEST_F(Scan, ASkippedFolderCountsForTimeAndDepthOnly) {
    write("keep/file", "x");
    write("skip/file", "y");
    set_mtime("skip", 10);
    RootedScanOptions options;
    options.skip_folder = [](std::string_view p) { return p == "skip"; };
    auto result = scan_rooted_tree(root(), options).value();
    EXPECT_EQ(result.entry_count, 2u);
    EXPECT_EQ(result.oldest_mtime, 10);
    options.max_depth = 0;
    EXPECT_EQ(outcome(scan_rooted_tree(root(), options)), "project_rooted_scan_depth_limit_exceeded");
}

TEST_F(Scan, AStopCheckEndsTheWalkAtAnyPoint) {
    write("a/b/c", "x");
    write("d", "y");
    // Fail at every possible call in turn: the walk always ends with the text.
    for (int fail_at = 1;; ++fail_at) {
        int calls = 0;
        RootedScanOptions options;
        options.stop = [&]() -> Status {
            if (++calls == fail_at) return fail("release_export_stopped");
            return {};
        };
        auto result = scan_rooted_tree(root(), options);
        if (result) {
            EXPECT_GT(fail_at, 10);
            break;
        }
        EXPECT_EQ(result.error(), "release_export_stopped") << fail_at;
    }
    EXPECT_EQ(outcome(visit_rooted_tree(root(), [] { return Status(fail("release_export_cancelled_for_app_exit")); })),
              "release_export_cancelled_for_app_exit");
}

TEST_F(Scan, ASwappedSubFolderIsCaughtByIdentity) {
    write("a/file", "x");
    mkdirs("b");
    bool swapped = false;
    RootedScanOptions options;
    // Asked between the status of "a" and its opening: "a" becomes another folder.
    options.skip_folder = [&](std::string_view p) {
        if (p == "a" && !swapped) {
            swapped = true;
            fs::rename(at("a"), at("a-old"));
            fs::rename(at("b"), at("a"));
        }
        return false;
    };
    EXPECT_EQ(outcome(scan_rooted_tree(root(), options)), "project_rooted_scan_child_identity_changed");
}

TEST_F(Scan, AFolderSwappedForALinkFailsToOpen) {
    write("a/file", "x");
    RootedScanOptions options;
    options.skip_folder = [&](std::string_view p) {
        if (p == "a" && fs::is_directory(at("a")) && !fs::is_symlink(at("a"))) {
            fs::rename(at("a"), at("a-old"));
            fs::create_directory_symlink(outside(), at("a"));
        }
        return false;
    };
    EXPECT_EQ(outcome(scan_rooted_tree(root(), options)),
              "project_rooted_scan_child_failed:Not a directory (os error 20)");
}

using DirectVisit = RootedTest;

TEST_F(DirectVisit, ListsOneFolderAndProvesTheBinding) {
    write("a", "1");
    mkdirs("b");
    std::vector<std::string> seen;
    auto stopped = visit_rooted_directory(root(), [&](std::string_view name) -> Result<VisitStep> {
        seen.emplace_back(name);
        return VisitStep::Continue;
    });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));

    EXPECT_TRUE(visit_rooted_directory(root(), [](std::string_view) -> Result<VisitStep> { return VisitStep::Stop; })
                    .value());
    EXPECT_EQ(outcome(visit_rooted_directory(root(), [](std::string_view) -> Result<VisitStep> { return fail("mine"); })),
              "mine");

    // A folder moved away and replaced is still listed through its descriptor.
    fs::rename(project(), dir_ / "moved");
    fs::create_directories(project());
    EXPECT_EQ(outcome(visit_rooted_directory(root(), [](std::string_view) -> Result<VisitStep> {
                  return VisitStep::Continue;
              })),
              "ok");
    ProjectRootHandle lying = test::bind_root(project());
    lying.fd = UniqueFd(::open(outside().c_str(), O_RDONLY | O_DIRECTORY));
    EXPECT_EQ(outcome(visit_rooted_directory(lying, [](std::string_view) -> Result<VisitStep> {
                  return VisitStep::Continue;
              })),
              "project_root_binding_held_changed");
}

TEST_F(DirectVisit, CollectsStaleSkillAndPurgeFolders) {
    for (const char* name : {"zembrook", "zembrook-", "zembrook-old", "zembrook-current", "other",
                             ".director-history-purge-", ".director-history-purge-123", ".director-history"}) {
        mkdirs(name);
    }
    mkdirs("zembrook-\xff");
    auto stale = list_stale_skill_folders(root(), {"zembrook-current"}).value();
    std::sort(stale.begin(), stale.end());
    EXPECT_EQ(stale, (std::vector<std::string>{"zembrook-", "zembrook-old"}));
    auto purge = list_history_purge_folders(root()).value();
    std::sort(purge.begin(), purge.end());
    EXPECT_EQ(purge, (std::vector<std::string>{".director-history-purge-", ".director-history-purge-123"}));
}

TEST_F(DirectVisit, FindsRecoveryRecordsAndReportsRealFailures) {
    EXPECT_FALSE(find_generated_recovery_record(root()).value());  // no "publications"
    mkdirs("publications/empty");
    EXPECT_FALSE(find_generated_recovery_record(root()).value());

    mkdirs("publications/linked");
    write("elsewhere", "{}");
    symlink("../../elsewhere", "publications/linked/generated-asset.recovery.json");
    EXPECT_EQ(outcome(find_generated_recovery_record(root())), "project_rooted_optional_length_identity_invalid");

    // A stray file in "publications" is not absence: "Not a directory" is os
    // error 20, which a substring test for "os error 2" would swallow.
    fs::remove_all(at("publications/linked"));
    write("publications/stray", "x");
    EXPECT_EQ(outcome(find_generated_recovery_record(root())),
              "project_rooted_directory_open_failed:Not a directory (os error 20)");

    write("publications/good/generated-asset.recovery.json", "{}");
    EXPECT_TRUE(find_generated_recovery_record(root()).value());
}

TEST_F(DirectVisit, RecoveryLookupsDoNotSwallowRunningOutOfDescriptors) {
    write("publications/a/generated-asset.recovery.json.other", "{}");
    // The sanitizers check a type's memory through a pipe the first time
    // they meet it; build an error text once while descriptors are left.
    (void)os_error_text(EMFILE);
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    // Use up every descriptor but the few the visit itself needs.
    std::vector<UniqueFd> hogs;
    struct rlimit tight = old_limit;
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::string answer;
    {
        int fd;
        while ((fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) hogs.emplace_back(fd);
        // Free exactly enough for stat_rooted_child and the visit's own stream.
        for (int i = 0; i < 2 && !hogs.empty(); ++i) hogs.pop_back();
        auto found = find_generated_recovery_record(root());
        answer = outcome(found);
        hogs.clear();
    }
    ::setrlimit(RLIMIT_NOFILE, &old_limit);
    EXPECT_EQ(answer, "project_rooted_directory_open_failed:Too many open files (os error 24)");
}

TEST(BoundedListing, StopsAtItsBudgetAndDeadline) {
    test::TempDir dir("zembrook-listing");
    DIR* stream = ::opendir(dir.str().c_str());
    ASSERT_NE(stream, nullptr);
    DirListingBudget budget;
    budget.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
    budget.entry_budget = 2;
    DirListingReport report;
    auto step = next_bounded_dir_entry(stream, budget, 0x10, report);
    EXPECT_TRUE(std::holds_alternative<DirListingCutShort>(step));  // "." and ".." used the budget
    EXPECT_TRUE(budget.cut_short);
    EXPECT_EQ(report.incident_flags, 0x10 | 0x200);
    EXPECT_EQ(report.incident_count, 1);
    EXPECT_TRUE(std::holds_alternative<DirListingCutShort>(next_bounded_dir_entry(stream, budget, 0x10, report)));
    EXPECT_EQ(report.incident_count, 1);
    ::closedir(stream);

    test::write_file(dir.path() / "only", "x");
    stream = ::opendir(dir.str().c_str());
    DirListingBudget roomy{std::chrono::steady_clock::now() + std::chrono::hours(1), 100, 0, false};
    DirListingReport quiet;
    auto name = next_bounded_dir_entry(stream, roomy, 0x1, quiet);
    ASSERT_TRUE(std::holds_alternative<std::string>(name));
    EXPECT_EQ(std::get<std::string>(name), "only");
    EXPECT_TRUE(std::holds_alternative<DirListingEnd>(next_bounded_dir_entry(stream, roomy, 0x1, quiet)));
    EXPECT_EQ(quiet.incident_flags, 0);
    ::closedir(stream);

    stream = ::opendir(dir.str().c_str());
    DirListingBudget late{std::chrono::steady_clock::now() - std::chrono::seconds(1), 100, 0, false};
    EXPECT_TRUE(std::holds_alternative<DirListingCutShort>(next_bounded_dir_entry(stream, late, 0x1, quiet)));
    EXPECT_EQ(quiet.incident_flags, 0x1 | 0x200);
    ::closedir(stream);
}

TEST(PortablePath, JoinsPlainUtf8Names) {
    const struct {
        std::string_view path;
        std::optional<std::string> text;
    } cases[] = {
        {"a//b/./c/", "a/b/c"}, {"scenes/level.tscn", "scenes/level.tscn"}, {"", std::nullopt},
        {"/a", std::nullopt},   {"./a", std::nullopt},                     {"a/../b", std::nullopt},
        {"a/\xff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(portable_relative_path(c.path), c.text) << c.path;
}

TEST(AssetRecoveryErrors, KeepTheFirstFailure) {
    EXPECT_EQ(make_generated_recovery_invalid_error(), "asset_library_generated_recovery_invalid");
    EXPECT_EQ(make_generated_recovery_invalid_error("ignored"), "asset_library_generated_recovery_invalid");
    EXPECT_EQ(make_receipt_expiry_invalid_error(), "local_asset_publication_receipt_expiry_invalid");
    Status outcome_so_far{};
    outcome_so_far = fail(make_retention_pending_error(outcome_so_far));
    EXPECT_EQ(outcome_so_far.error(), "asset_library_prepared_generation_retention_pending");
    Status earlier = fail("asset_library_generated_recovery_invalid");
    EXPECT_EQ(make_retention_pending_error(earlier), "asset_library_generated_recovery_invalid");
}

}  // namespace
}  // namespace zembrook
