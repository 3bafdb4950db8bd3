// Projects arrive from friends, downloads and templates: a project folder is
// untrusted. These cases plant links, pipes, sockets, devices, hard links,
// foreign owners, swapped folders and oversized trees, and check that no
// operation writes outside the project, hangs, or loses the person's files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/os_error.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/exclusive_file.hpp"
#include "path_policy/file_hash.hpp"
#include "path_policy/file_stream.hpp"
#include "path_policy/link_publish.hpp"
#include "path_policy/lock_files.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/private_folders.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rename_move.hpp"
#include "path_policy/rooted_path.hpp"
#include "path_policy/rooted_test_support.hpp"
#include "path_policy/scan_front_ends.hpp"
#include "path_policy/tree_removal.hpp"
#include "support/time_scale.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::outcome;

// One operation of the layer on one relative path.
using RootedOp = std::function<std::string(const ProjectRootHandle&, const std::string&)>;
struct NamedOp {
    const char* name;
    RootedOp run;
};

template <class T>
std::string optional_outcome(const Result<std::optional<T>>& r) {
    if (!r) return r.error();
    return r->has_value() ? "ok" : "none";
}

const std::vector<NamedOp>& every_op() {
    static const std::vector<NamedOp> ops = {
        {"write_atomic", [](auto& r, auto& p) { return outcome(write_rooted_file_atomic(r, p, "evil", AtomicWriteMode::Replace)); }},
        {"write_if_changed", [](auto& r, auto& p) { return outcome(write_rooted_file_if_changed(r, p, "evil")); }},
        {"write_new", [](auto& r, auto& p) { return outcome(write_rooted_file_new(r, p, "evil")); }},
        {"write_stream", [](auto& r, auto& p) { return outcome(create_rooted_write_stream(r, p, 0600)); }},
        {"lock_create", [](auto& r, auto& p) { return outcome(open_rooted_lock_file(r, p, true)); }},
        {"lock_open", [](auto& r, auto& p) { return outcome(open_rooted_lock_file(r, p, false)); }},
        {"mkdirs", [](auto& r, auto& p) { return outcome(create_rooted_directories(r, p + "/made")); }},
        {"mkdir_exclusive", [](auto& r, auto& p) { return outcome(create_rooted_directory_exclusive(r, p + "-x", 0700)); }},
        {"rename_into", [](auto& r, auto& p) { return outcome(rename_rooted_new(r, "victim", p + "-moved")); }},
        {"publish_into", [](auto& r, auto& p) { return outcome(publish_rooted_file_by_link(r, "victim", p + "-linked")); }},
        {"move_into", [](auto& r, auto& p) { return outcome(move_rooted_into_directory(r, p, "victim2")); }},
        {"read", [](auto& r, auto& p) { return outcome(read_rooted_file(r, p, 1 << 20)); }},
        {"read_to_end", [](auto& r, auto& p) { return outcome(read_rooted_file_to_end(r, p)); }},
        {"read_optional", [](auto& r, auto& p) { return optional_outcome(read_rooted_file_optional(r, p, 1 << 20)); }},
        {"read_stream", [](auto& r, auto& p) { return outcome(open_rooted_read_stream(r, p)); }},
        {"read_stream_optional", [](auto& r, auto& p) { return optional_outcome(open_rooted_read_stream_optional(r, p)); }},
        {"compare", [](auto& r, auto& p) { return std::string(compare_rooted_file_bytes(r, p, "outside") ? "ok" : "no"); }},
        {"hash", [](auto& r, auto& p) { return outcome(hash_rooted_file(r, p)); }},
        {"hash_signature", [](auto& r, auto& p) { return optional_outcome(hash_rooted_file_with_signature(r, p, std::nullopt)); }},
        {"sync_file", [](auto& r, auto& p) { return outcome(sync_rooted_file(r, p)); }},
        {"length", [](auto& r, auto& p) { return outcome(read_rooted_file_length(r, p)); }},
        {"length_optional", [](auto& r, auto& p) { return optional_outcome(read_rooted_file_length_optional(r, p)); }},
        {"stat_child", [](auto& r, auto& p) { return optional_outcome(stat_rooted_child(r, p)); }},
        {"child_identity", [](auto& r, auto& p) { return outcome(read_rooted_child_identity(r, p)); }},
        {"remove_file", [](auto& r, auto& p) { return outcome(remove_rooted_file(r, p)); }},
        {"remove_dir", [](auto& r, auto& p) { return outcome(remove_rooted_directory(r, p)); }},
        {"secure_socket", [](auto& r, auto& p) { return outcome(secure_rooted_socket(r, p)); }},
    };
    return ops;
}

class HostileTree : public test::RootedTest {
protected:
    // A hang fails the case loudly rather than waiting for the suite's timeout.
    void SetUp() override { ::alarm(static_cast<unsigned>(test::scaled(std::chrono::seconds(120)).count() / 1000)); }
    void TearDown() override { ::alarm(0); }
    void add_victims() {
        if (!exists("victim")) write("victim", "mine");
        if (!exists("victim2")) write("victim2", "mine");
    }
};

TEST_F(HostileTree, LinksAtEveryPositionNeverLeadOutside) {
    test::write_file(fs::path(outside()) / "dir/f", "outside");
    symlink(outside(), "to-outside");
    symlink(outside() + "/keep.txt", "to-file");
    mkdirs("real");
    symlink(outside() + "/dir", "real/inner");
    symlink("real", "to-real");  // even a link that stays inside is not followed
    const std::string before = outside_snapshot();

    for (const char* path : {"to-outside/keep.txt", "to-outside/new", "real/inner/f", "real/inner/new/deeper",
                             "to-real/x", "to-outside"}) {
        for (const auto& op : every_op()) {
            add_victims();
            std::string answer = op.run(root(), path);
            // Only a link as the last name may be acted on, as a name.
            if (std::string(path) == "to-outside") continue;
            EXPECT_NE(answer, "ok") << op.name << " " << path;
            // Turn undo counts a name that is no proper project file as absent.
            if (std::string(op.name) != "hash_signature") {
                EXPECT_NE(answer, "none") << op.name << " " << path;
            }
        }
        EXPECT_EQ(outside_snapshot(), before) << path;
    }
    for (const auto& op : every_op()) {
        add_victims();
        fs::remove_all(at("to-file"));
        symlink(outside() + "/keep.txt", "to-file");
        op.run(root(), "to-file");
        EXPECT_EQ(outside_snapshot(), before) << op.name;
    }
    EXPECT_EQ(outside_snapshot(), before);
}

TEST_F(HostileTree, AFolderSwappedForALinkMidwayNeverLeadsOutside) {
    mkdirs("sub");
    symlink(outside(), "sub-swap");
    const std::string before = outside_snapshot();
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    // Exchanges the folder and the link again and again: at every instant
    // "sub" is one or the other.
    std::thread racer([&] {
        while (!done.load()) {
            if (::renameat2(AT_FDCWD, at("sub").c_str(), AT_FDCWD, at("sub-swap").c_str(), RENAME_EXCHANGE) == 0) {
                ++swaps;
            }
        }
    });
    int succeeded = 0, refused = 0;
    for (int i = 0; i < 400; ++i) {
        std::string n = std::to_string(i);
        const std::string answers[] = {
            outcome(write_rooted_file_atomic(root(), "sub/a" + n, "x", AtomicWriteMode::Replace)),
            outcome(write_rooted_file_new(root(), "sub/n" + n, "x")),
            outcome(create_rooted_directories(root(), "sub/d" + n + "/e")),
            outcome(create_rooted_directory_exclusive(root(), "sub/x" + n, 0700)),
            outcome(read_rooted_file(root(), "sub/a" + n, 100)),
            outcome(remove_rooted_file(root(), "sub/n" + n)),
        };
        for (const auto& a : answers) (a == "ok" ? succeeded : refused)++;
    }
    done = true;
    racer.join();
    EXPECT_EQ(outside_snapshot(), before);
    EXPECT_GT(succeeded, 0);
    RecordProperty("swaps", swaps.load());
    RecordProperty("refused", refused);
}

TEST_F(HostileTree, NamedPipesSocketsAndDevicesNeverHangTheReads) {
    // A character device that reads without end, where the system lets us make one.
    bool have_device = ::mknod(at("zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    std::vector<std::string> names = {"pipe", "sock"};
    if (have_device) names.push_back("zero");
    auto plant = [&](const std::string& name) {
        fs::remove_all(at(name));
        if (name == "pipe") fifo(name);
        if (name == "sock") socket(name);
        if (name == "zero") {
            ASSERT_EQ(::mknod(at("zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
        }
    };
    for (const auto& name : names) {
        for (const auto& op : every_op()) {
            add_victims();
            plant(name);
            std::string answer = op.run(root(), name);
            // Nothing reads a special file: every read and hash refuses it.
            std::string op_name = op.name;
            if (op_name.rfind("read", 0) == 0 || op_name.rfind("hash", 0) == 0 || op_name == "compare" ||
                op_name == "sync_file") {
                EXPECT_TRUE(answer != "ok") << op_name << " " << name << ": " << answer;
            }
        }
    }
    plant("pipe");
    RootedScanOptions options;
    options.allow_symlinks = true;
    EXPECT_EQ(outcome(scan_rooted_tree(root(), options)), "project_rooted_scan_special_file_rejected");
}

TEST_F(HostileTree, HardLinksToOutsideFilesAreNeitherTrustedNorChanged) {
    ASSERT_EQ(::link((outside() + "/keep.txt").c_str(), at("hard").c_str()), 0);
    const std::string before = outside_snapshot();
    EXPECT_EQ(outcome(read_rooted_file_optional(root(), "hard", 100)), "project_rooted_optional_read_identity_invalid.links");
    EXPECT_EQ(outcome(open_rooted_read_stream(root(), "hard")), "project_rooted_stream_read_identity_invalid");
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "hard", "outside"));
    EXPECT_EQ(write_rooted_file_if_changed(root(), "hard", "outside").value(), true);
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "hard", "changed", AtomicWriteMode::Replace)), "ok");
    EXPECT_EQ(outcome(remove_rooted_file(root(), "hard")), "ok");
    EXPECT_EQ(outside_snapshot(), before);
}

TEST_F(HostileTree, AnotherOwnersEntriesAreNotTrusted) {
    write("theirs", "x");
    mkdirs("their-dir");
    ::chmod(at("their-dir").c_str(), 0700);
    write("their.lock", "");
    ::chmod(at("their.lock").c_str(), 0600);
    for (const char* p : {"theirs", "their-dir", "their.lock"}) test::chown_path(at(p), test::kOtherUser);
    EXPECT_EQ(outcome(read_rooted_file_optional(root(), "theirs", 10)), "project_rooted_optional_read_identity_invalid.uid");
    EXPECT_EQ(outcome(open_rooted_read_stream_optional(root(), "theirs")),
              "project_rooted_optional_stream_read_identity_invalid.uid");
    EXPECT_EQ(outcome(read_rooted_file_length_optional(root(), "theirs")), "project_rooted_optional_length_identity_invalid");
    EXPECT_EQ(outcome(ensure_rooted_private_directory(root(), "their-dir")),
              "project_rooted_private_directory_identity_invalid");
    EXPECT_EQ(outcome(open_rooted_lock_file(root(), "their.lock", false)), "project_rooted_lock_identity_invalid");
}

TEST_F(HostileTree, TheOtherUserCannotReachPastRights) {
    write("closed/inside", "secret");
    ::chmod(at("closed").c_str(), 0700);
    std::string answer = test::as_other_user([&] {
        return outcome(read_rooted_file(root(), "closed/inside", 100)) + "|" +
               outcome(write_rooted_file_atomic(root(), "closed/new", "x", AtomicWriteMode::Replace));
    });
    EXPECT_EQ(answer,
              "project_rooted_directory_open_failed:Permission denied (os error 13)|"
              "project_rooted_directory_open_failed:Permission denied (os error 13)");
    EXPECT_EQ(names("closed"), std::vector<std::string>{"inside"});
}

// Builds a chain of `depth` folders named "d" without long paths or many
// descriptors, and takes it down the same way.
void make_chain(int top_fd, int depth) {
    int fd = ::fcntl(top_fd, F_DUPFD_CLOEXEC, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
}
void remove_chain(int top_fd) {
    int fd = ::fcntl(top_fd, F_DUPFD_CLOEXEC, 0);
    int depth = 0;
    while (true) {
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) break;
        ::close(fd);
        fd = next;
        ++depth;
    }
    for (; depth > 0; --depth) {
        int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
        ::unlinkat(fd, "d", AT_REMOVEDIR);
    }
    ::close(fd);
}

TEST_F(HostileTree, ADeepTreeIsRefusedOrWalkedWithoutExhaustingTheStack) {
    constexpr int kDepth = 1500;
    make_chain(root().fd.get(), kDepth);
    EXPECT_EQ(outcome(visit_rooted_tree(root(), {})), "project_rooted_scan_depth_limit_exceeded");
    EXPECT_EQ(outcome(remove_rooted_tree(root(), kNoLimit, kNoLimit, 64)), "project_rooted_scan_depth_limit_exceeded");
    EXPECT_TRUE(exists("d/d/d"));

    // The index, unlimited in entries and bytes, stops at the same depth
    // long before it could run out of descriptors: 256 are plenty.
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_NOFILE, &old_limit);
    struct rlimit tight = old_limit;
    tight.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::string limited = outcome(index_rooted_tree(root()));
    ::setrlimit(RLIMIT_NOFILE, &old_limit);
    EXPECT_EQ(limited, "project_rooted_scan_depth_limit_exceeded");
    remove_chain(root().fd.get());
    EXPECT_FALSE(exists("d"));
}

TEST_F(HostileTree, AWideTreeOverTheLimitIsRefusedWhole) {
    mkdirs("wide");
    for (int i = 0; i < 5000; ++i) test::write_file(at("wide/f" + std::to_string(i)), "");
    EXPECT_EQ(outcome(scan_rooted_entries(root(), 4096, kNoLimit, 8)), "project_rooted_scan_entry_limit_exceeded");
    EXPECT_EQ(outcome(remove_rooted_tree(root(), 4096, 272629760, 8)), "project_rooted_scan_entry_limit_exceeded");
    EXPECT_EQ(names("wide").size(), 5000u);
    EXPECT_EQ(measure_rooted_tree(root(), 5001, 0, 2).value().entry_count, 5001u);
}

TEST_F(HostileTree, ARootSwappedAfterBindingKeepsWorkingOnTheHeldFolder) {
    fs::rename(project(), dir_ / "moved");
    fs::create_directory_symlink(outside(), project());
    const std::string before = outside_snapshot();
    EXPECT_EQ(outcome(check_project_root_binding(root())), "project_root_binding_path_unavailable");
    ASSERT_EQ(outcome(write_rooted_file_atomic(root(), "still-here", "x", AtomicWriteMode::Replace)), "ok");
    EXPECT_TRUE(fs::exists(dir_ / "moved/still-here"));
    EXPECT_EQ(outside_snapshot(), before);
    EXPECT_EQ(outcome(open_project_root(project())), "project_root_identity_type_changed");
}

}  // namespace
}  // namespace zembrook
