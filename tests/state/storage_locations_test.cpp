#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/json.hpp"
#include "state/storage_locations.hpp"
#include "support/temp_dir.hpp"
#include "support/time_scale.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Every file below a folder as "relative path=content", links as "->target".
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto relative = it->path().lexically_relative(root).string();
        if (it->is_symlink()) entries.push_back(relative + "->" + fs::read_symlink(it->path()).string());
        else if (it->is_regular_file()) entries.push_back(relative + "=" + read_file(it->path()));
        else entries.push_back(relative + "/");
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StoragePaths, ComparesAsText) {
    EXPECT_EQ(comparable_path_text("/data/assets//"), "/data/assets");
    EXPECT_EQ(comparable_path_text("///"), "");
    EXPECT_TRUE(same_storage_path("/data/assets", "/data/assets/"));
    EXPECT_FALSE(same_storage_path("/data/assets", "/data/./assets"));
    struct Case { const char* a; const char* b; bool inside; };
    const Case cases[] = {
        {"/data/assets", "/data/assets/", true}, {"/data/assets/x", "/data/assets", true},
        {"/data/assets2", "/data/assets", false}, {"/data", "/data/assets", false},
        {"/anything", "/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_same_or_inside(c.a, c.b), c.inside) << c.a << " in " << c.b;
    EXPECT_EQ(path_text_forms("C:\\Games\\"), (std::array<std::string, 3>{"C:\\\\Games", "C:/Games", "C:\\Games"}));
}

TEST(StoragePaths, TargetFolderForAPick) {
    TempDir dir;
    fs::create_directories(dir / "empty/Assets");
    write_file(dir / "full/Assets/a.png", "x");
    struct Case { fs::path picked; StorageKind kind; fs::path target; };
    const Case cases[] = {
        {dir / "data", StorageKind::asset_library, dir / "data/Assets"},
        {dir / "empty/Assets", StorageKind::asset_library, dir / "empty/Assets"},
        {dir / "missing/Assets", StorageKind::asset_library, dir / "missing/Assets"},
        {dir / "full/Assets", StorageKind::asset_library, dir / "full/Assets/Assets"},
        {dir / "empty/Assets", StorageKind::steam_page_work, dir / "empty/Assets/steam-page"},
        {dir / "x/video-studio", StorageKind::video_studio_work, dir / "x/video-studio"},
    };
    for (const auto& c : cases) EXPECT_EQ(storage_target_folder_for(c.picked, c.kind), c.target) << c.picked;
}

TEST(StorageFile, ReadsWritesAndRefuses) {
    TempDir dir;
    EXPECT_TRUE(read_storage_locations_file(dir.path()).value().empty());
    ASSERT_TRUE(write_storage_locations_file(dir.path(), {}).has_value());
    EXPECT_EQ(read_file(dir / "storage-locations-v1.json"),
              "{\n  \"schema\": \"zembrook.storageLocations.v1\",\n  \"locations\": {}\n}");
    ASSERT_TRUE(write_storage_locations_file(dir.path(), {{"zOther", "/z"}, {"assetLibrary", "/a \"q\""}}).has_value());
    EXPECT_EQ(read_file(dir / "storage-locations-v1.json"),
              "{\n  \"schema\": \"zembrook.storageLocations.v1\",\n  \"locations\": {\n"
              "    \"assetLibrary\": \"/a \\\"q\\\"\",\n    \"zOther\": \"/z\"\n  }\n}");
    EXPECT_EQ(read_storage_locations_file(dir.path()).value(),
              (StorageLocations{{"zOther", "/z"}, {"assetLibrary", "/a \"q\""}}));
    EXPECT_EQ(fs::status(dir / "storage-locations-v1.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no temporary left

    auto file = (dir / "storage-locations-v1.json").string();
    struct Case { const char* content; std::string error; };
    const Case cases[] = {
        {R"({"schema":"zembrook.storageLocations.v2","locations":{}})",
         "storage_locations_unreadable: " + file + ": schema zembrook.storageLocations.v2"},
        {R"({"locations":{}})", "storage_locations_unreadable: " + file + ": missing field `schema` at line 1 column 16"},
        {R"({"schema":"zembrook.storageLocations.v1","locations":{"assetLibrary":7}})",
         "storage_locations_unreadable: " + file +
             ": invalid type: integer `7`, expected a string at line 1 column 70"},
    };
    for (const auto& c : cases) {
        write_file(file, c.content);
        auto read = read_storage_locations_file(dir.path());
        ASSERT_FALSE(read.has_value()) << c.content;
        EXPECT_EQ(read.error(), c.error);
    }
    write_file(file, R"({"schema":"zembrook.storageLocations.v1","other":1})");
    EXPECT_TRUE(read_storage_locations_file(dir.path()).value().empty());

    // A link in the record's place is not followed.
    write_file(dir / "elsewhere.json", R"({"schema":"zembrook.storageLocations.v1"})");
    fs::remove(file);
    fs::create_symlink(dir / "elsewhere.json", file);
    EXPECT_EQ(read_storage_locations_file(dir.path()).error(),
              "storage_locations_unreadable: " + file + ": own_file_not_regular");

    auto unwritten = write_storage_locations_file(dir.path(), {{"assetLibrary", "/bad\xff"}});
    ASSERT_FALSE(unwritten.has_value());
    EXPECT_TRUE(unwritten.error().starts_with("storage_locations_unwritten: ")) << unwritten.error();
    auto nowhere = write_storage_locations_file(dir / "missing", {});
    ASSERT_FALSE(nowhere.has_value());
    EXPECT_EQ(nowhere.error(), "storage_locations_unwritten: " + (dir / "missing/storage-locations-v1.json").string() +
                                   ": No such file or directory (os error 2)");
}

TEST(StorageRegistry, ResolvesDefaultsChoicesAndRefusesWhileMoving) {
    TempDir dir;
    StorageRegistry registry;
    auto early = registry.resolve_folder(StorageKind::asset_library, "/default");
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error(), "storage_locations_not_ready: The app has not finished starting. Try again in a moment.");
    ASSERT_TRUE(registry.set_support_folder(dir.path()));
    EXPECT_FALSE(registry.set_support_folder("/elsewhere"));
    ASSERT_TRUE(write_storage_locations_file(dir.path(), {{"steamPageWork", "relative/steam"}}).has_value());
    EXPECT_EQ(registry.resolve_folder(StorageKind::asset_library, "/default").value(), "/default");
    EXPECT_EQ(registry.resolve_folder(StorageKind::steam_page_work, "/default").value(), "relative/steam");

    EXPECT_FALSE(registry.read_move_progress().has_value());
    ASSERT_TRUE(registry.begin_move(StorageKind::video_studio_work).has_value());
    auto second = registry.begin_move(StorageKind::asset_library);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "storage_move_running: Another folder is being moved. Try again when it finishes.");
    registry.report_move_progress(5, 10);
    EXPECT_EQ(registry.read_move_progress(), (StorageMoveProgress{"videoStudioWork", 5, 10}));
    auto moving = registry.resolve_folder(StorageKind::video_studio_work, "/default");
    ASSERT_FALSE(moving.has_value());
    EXPECT_EQ(moving.error(),
              "storage_moving: Zembrook is moving the video-studio folder. Try again when the move finishes.");
    EXPECT_EQ(registry.resolve_folder(StorageKind::asset_library, "/default").value(), "/default");
    registry.end_move();
    registry.report_move_progress(7, 7);
    EXPECT_FALSE(registry.read_move_progress().has_value());
    EXPECT_EQ(registry.resolve_folder(StorageKind::video_studio_work, "/default").value(), "/default");

    // The cache keeps the first read: later edits by other programs are not seen.
    write_file(dir / "storage-locations-v1.json", "not json");
    EXPECT_EQ(registry.resolve_folder(StorageKind::steam_page_work, "/default").value(), "relative/steam");
}

TEST(StorageRegistry, UnknownSchemaRefusesEveryKind) {
    TempDir dir;
    StorageRegistry registry;
    registry.set_support_folder(dir.path());
    write_file(dir / "storage-locations-v1.json", R"({"schema":"other"})");
    for (auto kind : kStorageKinds) {
        auto resolved = registry.resolve_folder(kind, "/default");
        ASSERT_FALSE(resolved.has_value());
        EXPECT_TRUE(resolved.error().starts_with("storage_locations_unreadable: ")) << resolved.error();
    }
}

class StorageMove : public ::testing::Test {
protected:
    void SetUp() override {
        registry_.set_support_folder(support());
        fs::create_directories(support());
    }
    fs::path support() const { return dir_ / "support"; }
    fs::path file() const { return support() / "storage-locations-v1.json"; }
    Result<std::optional<fs::path>> move(const fs::path& from, const fs::path& to, const fs::path& fallback = "/default") {
        return registry_.move_location(StorageKind::asset_library, from, to, fallback);
    }
    TempDir dir_;
    StorageRegistry registry_;
};

TEST_F(StorageMove, RefusesBeforeTouchingAnything) {
    write_file(dir_ / "lib/a.png", "a");
    write_file(dir_ / "taken/file", "x");
    write_file(dir_ / "plainfile", "x");
    auto lib = (dir_ / "lib").string();
    struct Case { fs::path from; fs::path to; std::string error; };
    const Case cases[] = {
        {dir_ / "lib", "relative/place", "storage_move_target_invalid: relative/place is not a full path."},
        {dir_ / "lib", dir_ / "lib/inner", "storage_move_inside: " + lib + " and " + lib + "/inner are inside one another."},
        {dir_ / "lib", dir_.path(), "storage_move_inside: " + lib + " and " + dir_.str() + " are inside one another."},
        {dir_ / "lib", dir_ / "taken", "storage_move_target_taken: " + (dir_ / "taken").string() + " already exists."},
        {dir_ / "lib", dir_ / "plainfile", "storage_move_target_taken: " + (dir_ / "plainfile").string() + " already exists."},
        {dir_ / "lib", dir_ / "no/parent/lib",
         "storage_move_target_missing: " + (dir_ / "no/parent").string() + " is not a folder."},
        {dir_ / "plainfile", dir_ / "elsewhere",
         "storage_move_source_invalid: " + (dir_ / "plainfile").string() + " is not a folder."},
    };
    for (const auto& c : cases) {
        auto moved = move(c.from, c.to);
        ASSERT_FALSE(moved.has_value()) << c.to;
        EXPECT_EQ(moved.error(), c.error);
    }
    EXPECT_EQ(tree(dir_ / "lib"), std::vector<std::string>{"a.png=a"});
    EXPECT_FALSE(fs::exists(file()));
    // The same folder, also written with a trailing slash, changes nothing.
    EXPECT_TRUE(move(dir_ / "lib", lib + "/").has_value());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(StorageMove, RenamesRewritesJsonAndRecords) {
    auto old_root = dir_ / "lib";
    auto new_root = dir_ / "new \"place\"";
    auto old_text = old_root.string();
    write_file(old_root / "index.json", "{\"a\":\"" + old_text + "/objects/x\",\"b\":\"" + old_text + "\",\"c\":\"" +
                                            old_text + "2/y\"}");
    write_file(old_root / "game/capture/take.json", "\"" + old_text + "/x\"");
    write_file(old_root / "capture/run.json", "\"" + old_text + "/x\"");
    write_file(old_root / "notes.txt", old_text);
    write_file(dir_ / "outside.json", "\"" + old_text + "/x\"");
    fs::create_symlink(dir_ / "outside.json", old_root / "link.json");
    chmod((old_root / "index.json").c_str(), 0640);
    fs::create_directory(new_root);  // an empty target is replaced

    auto moved = move(old_root, new_root);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_FALSE(moved->has_value());
    EXPECT_FALSE(fs::exists(old_root));
    auto escaped = dir_.str() + "/new \\\"place\\\"";
    EXPECT_EQ(read_file(new_root / "index.json"),
              "{\"a\":\"" + escaped + "/objects/x\",\"b\":\"" + escaped + "\",\"c\":\"" + old_text + "2/y\"}");
    EXPECT_TRUE(codec::Json::parse(read_file(new_root / "index.json")).has_value());
    struct stat info;
    ASSERT_EQ(stat((new_root / "index.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(read_file(new_root / "game/capture/take.json"), "\"" + old_text + "/x\"");
    EXPECT_EQ(read_file(new_root / "capture/run.json"), "\"" + escaped + "/x\"");
    EXPECT_EQ(read_file(new_root / "notes.txt"), old_text);
    EXPECT_EQ(read_file(dir_ / "outside.json"), "\"" + old_text + "/x\"");
    EXPECT_TRUE(fs::is_symlink(new_root / "link.json"));
    EXPECT_EQ(read_storage_locations_file(support()).value(), (StorageLocations{{"assetLibrary", new_root.string()}}));
    EXPECT_EQ(registry_.resolve_folder(StorageKind::asset_library, "/default").value(), new_root);

    // Back to the default: the key goes and the map is empty.
    auto back = move(new_root, old_root, old_root);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(read_storage_locations_file(support()).value().empty());
    EXPECT_EQ(read_file(old_root / "capture/run.json"), "\"" + old_text + "/x\"");
}

TEST_F(StorageMove, MissingCurrentFolderCreatesAnEmptyTarget) {
    auto moved = move(dir_ / "never-made", dir_ / "Assets");
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_TRUE(fs::is_directory(dir_ / "Assets"));
    EXPECT_TRUE(fs::is_empty(dir_ / "Assets"));
    EXPECT_EQ(read_storage_locations_file(support()).value(), (StorageLocations{{"assetLibrary", (dir_ / "Assets").string()}}));
}

TEST_F(StorageMove, AFailedRecordPutsTheFolderBack) {
    auto old_root = dir_ / "lib";
    write_file(old_root / "index.json", "\"" + old_root.string() + "/a\"");
    // An unreadable record stops the move at the record step, after the rename.
    write_file(file(), R"({"schema":"other"})");
    auto moved = move(old_root, dir_ / "new");
    ASSERT_FALSE(moved.has_value());
    EXPECT_TRUE(moved.error().starts_with("storage_locations_unreadable: ")) << moved.error();
    EXPECT_EQ(tree(old_root), std::vector<std::string>{"index.json=\"" + old_root.string() + "/a\""});
    EXPECT_FALSE(fs::exists(dir_ / "new"));

    StorageRegistry not_started;
    auto early = not_started.move_location(StorageKind::asset_library, old_root, dir_ / "new", "/default");
    ASSERT_FALSE(early.has_value());
    EXPECT_TRUE(early.error().starts_with("storage_locations_not_ready: ")) << early.error();
    EXPECT_EQ(tree(old_root), std::vector<std::string>{"index.json=\"" + old_root.string() + "/a\""});
    EXPECT_FALSE(fs::exists(dir_ / "new"));
}

// When putting the folder back fails as well, the error says where the
// person's folder really is (test builds make every undo step fail).
TEST_F(StorageMove, AnUndoStepThatFailsSaysWhereTheFolderIs) {
    auto old_root = dir_ / "lib";
    auto new_root = dir_ / "new";
    write_file(old_root / "a.txt", "a");
    write_file(file(), R"({"schema":"other"})");  // the record step fails after the folder is placed
    struct Case { fs::path from; std::string undo; };
    const Case cases[] = {
        {old_root, " (storage_move_undo_failed: The folder could not be moved back to " + old_root.string() +
                       "; it is now at " + new_root.string() + ": Input/output error (os error 5))"},
        {dir_ / "never-made", " (storage_move_undo_failed: The new empty folder " + new_root.string() +
                                  " could not be removed: Input/output error (os error 5))"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(setenv("ZEMBROOK_TEST_FAIL_STORAGE_UNDO", "1", 1), 0);
        auto moved = move(c.from, new_root);
        unsetenv("ZEMBROOK_TEST_FAIL_STORAGE_UNDO");
        ASSERT_FALSE(moved.has_value()) << c.from;
        EXPECT_TRUE(moved.error().starts_with("storage_locations_unreadable: ")) << moved.error();
        EXPECT_TRUE(moved.error().ends_with(c.undo)) << moved.error();
        EXPECT_TRUE(fs::is_directory(new_root));
        if (c.from == old_root) fs::rename(new_root, old_root);
        else fs::remove(new_root);
    }
    EXPECT_EQ(tree(old_root), std::vector<std::string>{"a.txt=a"});
}

// A move whose rewrite fails is put back; when putting the references back
// fails too, the files that still name the new folder are reported on stderr
// (the caller gets the move's own error). A file-size limit makes the larger
// rewrites fail: forward, the big file below; backward, the first file, which
// grows again as the long name returns.
TEST_F(StorageMove, AnUndoThatFailsIsReported) {
    constexpr rlim_t kLimit = 4096;
    auto old_root = dir_ / "library-folder-with-a-rather-long-name";
    auto new_root = dir_ / "n";
    std::string ref = "\"" + old_root.string() + "/x\"";
    std::string refs = "[" + ref;
    for (int i = 1; i < 10; ++i) refs += "," + ref;
    refs += "]";
    std::string shrinks = std::string(kLimit + 100 - refs.size(), ' ') + refs;  // fits only with the short name
    write_file(old_root / "a.json", shrinks);
    write_file(old_root / "sub/b.json", std::string(2 * kLimit, ' ') + ref);  // never fits

    struct sigaction ignore {}, previous_action {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous_action), 0);
    rlimit previous_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous_limit), 0);
    rlimit tight = previous_limit;
    tight.rlim_cur = kLimit;
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    auto moved = move(old_root, new_root);
    setrlimit(RLIMIT_FSIZE, &previous_limit);
    std::string err = testing::internal::GetCapturedStderr();
    sigaction(SIGXFSZ, &previous_action, nullptr);

    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), "storage_move_rewrite_failed: " + (new_root / "sub/b.json").string() +
                                 ": File too large (os error 27)");
    EXPECT_EQ(err, "storage_move_undo_failed:storage_move_rewrite_failed: " + (new_root / "a.json").string() +
                       ": File too large (os error 27)\n");
    EXPECT_TRUE(fs::is_directory(old_root));
    EXPECT_FALSE(fs::exists(new_root));
    EXPECT_FALSE(fs::exists(file()));
}

// A tmpfs folder gives a real move across file systems.
class StorageCrossDeviceMove : public StorageMove {
protected:
    void SetUp() override {
        StorageMove::SetUp();
        struct stat shm, tmp;
        if (stat("/dev/shm", &shm) != 0 || stat(dir_.str().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
            GTEST_SKIP() << "/dev/shm is not another file system here";
        setenv("TMPDIR", "/dev/shm", 1);
        other_ = std::make_unique<TempDir>("zembrook-shm");
        unsetenv("TMPDIR");
    }
    std::unique_ptr<TempDir> other_;
};

TEST_F(StorageCrossDeviceMove, CopiesVerifiesKeepsTimesAndReportsProgress) {
    auto source = other_->path() / "lib";
    write_file(source / "objects/big.bin", std::string(9 << 20, 'b'));
    write_file(source / "objects/small.txt", "small");
    write_file(source / "index.json", "\"" + source.string() + "/objects/small.txt\"");
    fs::create_directories(source / "empty");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (source / "objects/small.txt").c_str(), times, 0), 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    auto target = dir_ / "moved";
    std::uint64_t total = (9 << 20) + 5 + fs::file_size(source / "index.json");
    auto copied = copy_storage_tree(source, target, [&](auto c, auto t) { reports.push_back({c, t}); });
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(reports.front(), (std::pair<std::uint64_t, std::uint64_t>{0, total}));
    EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>{total, total}));
    EXPECT_EQ(reports.size(), 3u);  // start, one step of 8 MiB, end
    EXPECT_EQ(read_file(target / "index.json"), "\"" + target.string() + "/objects/small.txt\"");
    EXPECT_EQ(read_file(target / "objects/big.bin"), std::string(9 << 20, 'b'));
    EXPECT_TRUE(fs::is_directory(target / "empty"));
    struct stat info;
    ASSERT_EQ(stat((target / "objects/small.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"moved", "support"}));

    // The whole move: the source goes once the record names the target.
    write_file(source / "later.txt", "later");
    auto moved = move(source, dir_ / "Assets");
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_FALSE(moved->has_value());
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(read_file(dir_ / "Assets/later.txt"), "later");
    EXPECT_EQ(read_storage_locations_file(support()).value(), (StorageLocations{{"assetLibrary", (dir_ / "Assets").string()}}));
    // The record of where a running move copies goes with the move.
    EXPECT_FALSE(fs::exists(support() / kStorageMovePendingFileName));
    EXPECT_EQ(read_storage_move_pending(support()).value(), std::nullopt);
}

TEST_F(StorageCrossDeviceMove, LinksAndChangingFilesStopTheCopyCleanly) {
    auto source = other_->path() / "lib";
    write_file(source / "a.txt", "a");
    fs::create_symlink("/etc/hostname", source / "link");
    auto moved = move(source, dir_ / "Assets");
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), "storage_move_link_found: " + (source / "link").string() + " is a link.");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"support"});
    EXPECT_FALSE(fs::exists(file()));

    fs::remove(source / "link");
    auto grown = copy_storage_tree(source, dir_ / "Assets", [&](std::uint64_t copied, std::uint64_t) {
        if (copied == 0) write_file(source / "a.txt", "grown");
    });
    ASSERT_FALSE(grown.has_value());
    EXPECT_EQ(grown.error(), "storage_move_source_changed: " + (source / "a.txt").string() + " was 1 bytes and is now 5.");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"support"});
    EXPECT_EQ(tree(source), std::vector<std::string>{"a.txt=grown"});
}

TEST_F(StorageMove, SameFileSystemMoveKeepsLinks) {
    write_file(dir_ / "lib/a.txt", "a");
    fs::create_symlink("a.txt", dir_ / "lib/link");
    auto moved = move(dir_ / "lib", dir_ / "Assets");
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_EQ(tree(dir_ / "Assets"), (std::vector<std::string>{"a.txt=a", "link->a.txt"}));
}

// The process doing a copy dies part way: the old folder and the record are
// as they were, and the target is not in place.
TEST_F(StorageCrossDeviceMove, KilledCopyLeavesTheOldLocationIntact) {
    auto source = other_->path() / "lib";
    for (int i = 0; i < 8; ++i) write_file(source / ("part" + std::to_string(i)), std::string(2 << 20, 'a' + i));
    ASSERT_TRUE(write_storage_locations_file(support(), {{"assetLibrary", source.string()}}).has_value());
    auto before = tree(source);
    auto record = read_file(file());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto moved = registry_.move_location(StorageKind::asset_library, source, dir_ / "Assets", "/default");
        (void)moved;
        _exit(0);
    }
    // Wait until the copy has started writing, then kill it.
    auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(20));
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        for (const auto& name : names_in(dir_.path()))
            if (name.starts_with(".Assets-moving-") && !fs::is_empty(dir_ / name)) started = true;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy finished before it could be interrupted";
    EXPECT_EQ(tree(source), before);
    EXPECT_EQ(read_file(file()), record);
    EXPECT_FALSE(fs::exists(dir_ / "Assets"));
}

TEST_F(StorageCrossDeviceMove, AnOldFolderThatStaysIsReportedAsLeftover) {
    if (geteuid() == 0) GTEST_SKIP() << "rights do not stop the superuser from removing files";
    auto source = other_->path() / "lib";
    write_file(source / "locked/a.txt", "a");
    chmod((source / "locked").c_str(), 0500);
    auto moved = move(source, dir_ / "Assets");
    chmod((source / "locked").c_str(), 0700);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_EQ(moved->value_or(""), source);
    EXPECT_EQ(read_storage_locations_file(support()).value(), (StorageLocations{{"assetLibrary", (dir_ / "Assets").string()}}));
}

}  // namespace
}  // namespace zembrook
