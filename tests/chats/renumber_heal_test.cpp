// Healing chats whose game folder's disk came back under another device
// number, with a real database, real folders and a real lock holder. A
// renumbered disk is shown by recording a folder's inode with a device
// number it does not have: to the heal that is a folder whose device moved.

#include "chats/renumber_heal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "chats/app_snapshot.hpp"
#include "chats/chat_store.hpp"
#include "path_policy/io_hooks.hpp"
#include "process/spawned_child.hpp"
#include "runtime/stage_lock.hpp"
#include "state/local_db.hpp"
#include "support/shell_child.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

UnixFileIdentity present(const fs::path& folder) {
    struct stat st {};
    EXPECT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The same folder as it was known before its disk was renumbered.
UnixFileIdentity before(const fs::path& folder) {
    auto now = present(folder);
    return {now.device + 7, now.inode};
}

std::string key(const UnixFileIdentity& identity) { return format_file_identity_key(identity); }

std::string dir_name(const UnixFileIdentity& identity) {
    return "project-" + std::to_string(identity.device) + "-" + std::to_string(identity.inode);
}

class RenumberHeal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data);
        fs::create_directories(game_a);
        fs::create_directories(game_b);
        db = open_local_state_db(db_path).value();
    }
    void add_chat(const std::string& id, const fs::path& folder, const UnixFileIdentity& identity) {
        ASSERT_TRUE(sql::execute(db,
                                 "INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,"
                                 "updated_at) VALUES(?1,'A game',?2,?3,'2025-01-01T00:00:00Z','2025-01-01T00:00:00Z')",
                                 id, folder.string(), key(identity))
                        .has_value());
    }
    std::string identity_of(const std::string& chat_id) {
        return sql::query_text(db, "SELECT folder_filesystem_identity FROM chats WHERE id=?1", chat_id)
            .value()
            .value_or("");
    }
    std::vector<ChatRecord> chats() { return list_chats(db).value(); }
    // Runs the heal over the stored chats; its standard error.
    std::string heal(std::size_t expected_pairs) {
        auto list = chats();
        CaptureStderr();
        auto healed = heal_renumbered_project_folders(db_path, data, list);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(healed, expected_pairs) << err;
        return err;
    }
    // The snapshot's pass over the stored chats; its standard error.
    std::string snapshot_heal() {
        CaptureStderr();
        auto snapshot = build_app_snapshot(db_path, data, false, std::nullopt, std::nullopt);
        std::string err = GetCapturedStderr();
        EXPECT_TRUE(snapshot.has_value()) << snapshot.error();
        return err;
    }
    void make(const std::string& relative) { fs::create_directories(data / relative); }
    bool exists(const fs::path& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    test::TempDir dir;
    fs::path data = dir / "data";
    fs::path db_path = data / kLocalStateFileName;
    fs::path game_a = dir / "games/a";
    fs::path game_b = dir / "games/b";
    sql::Connection db;
};

TEST_F(RenumberHeal, RebindsTheRecordsAndMovesThePerProjectFolders) {
    auto old_a = before(game_a), new_a = present(game_a);
    auto old_b = before(game_b), new_b = present(game_b);
    add_chat("chat_a1", game_a, old_a);
    add_chat("chat_a2", game_a, old_a);  // two chats on one folder: one pair
    add_chat("chat_b", game_b, old_b);
    UnixFileIdentity gone{present(game_a).device + 9, present(game_a).inode};
    add_chat("chat_gone", dir / "games/gone", gone);
    fs::create_directories(dir / "games/copy");
    add_chat("chat_copy", dir / "games/copy", {present(game_a).device + 7, present(game_a).inode + 1000000});
    ASSERT_TRUE(sql::execute(db,
                             "INSERT INTO director_operations(operation_id,chat_id,state,created_at,"
                             "project_filesystem_identity) VALUES('op1','chat_a1','completed','2025',?1)",
                             key(old_a))
                    .has_value());
    ASSERT_TRUE(sql::execute(db,
                             "INSERT INTO stage_capability_operations(operation_id,request_hash,chat_id,"
                             "project_identity,project_filesystem_identity,operation_kind,state,journal_path,"
                             "created_at) VALUES('sc1','h','chat_a1','p',?1,'create','committed','j','2025')",
                             key(old_a))
                    .has_value());
    ASSERT_TRUE(sql::execute(db,
                             "INSERT INTO asset_provenance_anchors VALUES('p',?1,'acq','prov','s1','s2','s3','2025')",
                             key(old_a))
                    .has_value());
    // Game a: its transactions move, its reconcile folder exists under both
    // names and stays; game b has no per-project folder at all.
    make("asset-transactions-v1/" + dir_name(old_a));
    test::write_file(data / "asset-transactions-v1" / dir_name(old_a) / "journal.json", "{}");
    make("stage-reconcile-v1/" + dir_name(old_a));
    make("stage-reconcile-v1/" + dir_name(new_a));
    make("stage-contract-mirror-v1");

    std::string err = heal(2);
    auto healed_line = [](const UnixFileIdentity& from, const UnixFileIdentity& to, std::string rest) {
        return "project_folder_renumber_healed:device=" + std::to_string(from.device) + "->" +
               std::to_string(to.device) + ":inode=" + std::to_string(from.inode) + ":" + rest + "\n";
    };
    // In the chat list's order: chat_b sorts before the chats of a.
    EXPECT_EQ(err, healed_line(old_b, new_b, "chats=1:moved=0:kept_both=none") +
                       healed_line(old_a, new_a, "chats=2:moved=1:kept_both=stage_reconcile"));

    EXPECT_EQ(identity_of("chat_a1"), key(new_a));
    EXPECT_EQ(identity_of("chat_a2"), key(new_a));
    EXPECT_EQ(identity_of("chat_b"), key(new_b));
    EXPECT_EQ(identity_of("chat_gone"), key(gone));  // its folder is not there
    EXPECT_EQ(identity_of("chat_copy"), key({present(game_a).device + 7, present(game_a).inode + 1000000}));
    for (std::string table : {"director_operations", "stage_capability_operations", "asset_provenance_anchors"}) {
        EXPECT_EQ(sql::query_text(db, "SELECT project_filesystem_identity FROM " + table).value(), key(new_a)) << table;
    }
    EXPECT_EQ(test::read_file(data / "asset-transactions-v1" / dir_name(new_a) / "journal.json"), "{}");
    EXPECT_FALSE(exists(data / "asset-transactions-v1" / dir_name(old_a)));
    EXPECT_TRUE(exists(data / "stage-reconcile-v1" / dir_name(old_a)));
    EXPECT_TRUE(exists(data / "stage-reconcile-v1" / dir_name(new_a)));

    // Nothing is left to heal: a second run is silent.
    EXPECT_EQ(heal(0), "");
}

TEST_F(RenumberHeal, TheSnapshotHealsAndListsTheChatsAgain) {
    snapshot_heal();  // a settled pass over no chats
    // A chat the last pass did not see brings the pass back.
    add_chat("chat_a", game_a, before(game_a));
    CaptureStderr();
    auto snapshot = build_app_snapshot(db_path, data, false, std::nullopt, std::nullopt);
    GetCapturedStderr();
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    ASSERT_EQ(snapshot->chats.size(), 1u);
    EXPECT_EQ(snapshot->chats[0].folder_filesystem_identity, key(present(game_a)));
    EXPECT_EQ(snapshot->active_chat->folder_filesystem_identity, key(present(game_a)));
}

TEST(RenumberAmbiguity, EachReasonIsItsOwnFlag) {
    UnixFileIdentity x{10, 5}, y{20, 5}, z{30, 5};
    auto chat = [](std::string path, UnixFileIdentity identity) {
        ChatRecord record;
        record.folder_path = std::move(path);
        record.folder_filesystem_identity = format_file_identity_key(identity);
        return record;
    };
    struct Case {
        std::string name;
        std::vector<RenumberCandidate> candidates;
        std::vector<ChatRecord> chats;
        bool disagrees, swapped, taken;
    } cases[] = {
        {"clear", {{x, y, "/g/a"}, {x, y, "/g/a"}}, {chat("/g/a", x), chat("/g/a", x)}, false, false, false},
        {"disagrees", {{x, y, "/g/a"}, {x, z, "/g/b"}}, {chat("/g/a", x), chat("/g/b", x)}, true, false, false},
        {"swapped", {{x, y, "/g/a"}, {y, x, "/g/b"}}, {chat("/g/a", x), chat("/g/b", y)}, false, true, true},
        {"taken", {{x, y, "/g/a"}}, {chat("/g/a", x), chat("/g/other", y)}, false, false, true},
        {"same folder spelled otherwise", {{x, y, "/g/a"}}, {chat("/g/a", x), chat("/g//a", y)}, false, false, false},
    };
    for (const auto& c : cases) {
        auto why = renumber_ambiguity(c.candidates, 0, c.chats);
        EXPECT_EQ(why.disagrees, c.disagrees) << c.name;
        EXPECT_EQ(why.swapped, c.swapped) << c.name;
        EXPECT_EQ(why.taken, c.taken) << c.name;
    }
}

TEST_F(RenumberHeal, AnIdentityAnotherFolderRecordsIsNotTaken) {
    auto old_a = before(game_a), new_a = present(game_a);
    add_chat("chat_a", game_a, old_a);
    add_chat("chat_elsewhere", dir / "games/elsewhere", new_a);
    make("asset-transactions-v1/" + dir_name(old_a));
    EXPECT_EQ(heal(0), "project_folder_renumber_heal_ambiguous:disagrees=false:swapped=false:taken=true\n");
    EXPECT_EQ(identity_of("chat_a"), key(old_a));
    EXPECT_TRUE(exists(data / "asset-transactions-v1" / dir_name(old_a)));
}

TEST_F(RenumberHeal, AFolderReachedThroughALinkIsNoCandidate) {
    fs::create_directory_symlink(game_a, dir / "games/link");
    add_chat("chat_link", dir / "games/link", before(game_a));
    EXPECT_EQ(heal(0), "");
    EXPECT_EQ(identity_of("chat_link"), key(before(game_a)));
}

TEST_F(RenumberHeal, AProjectLockedByAnotherProcessWaitsForALaterRun) {
    auto old_a = before(game_a), new_a = present(game_a);
    add_chat("chat_a", game_a, old_a);
    make("asset-transactions-v1/" + dir_name(old_a));
    fs::path locks = data / "stage-locks-v1";
    {
        // Makes the 0600 lock file the other process then locks.
        auto made = acquire_stage_lock(locks, new_a, "project_rename");
        ASSERT_TRUE(made.has_value() && made->has_value());
    }
    fs::path lock_file = locks / (dir_name(new_a) + ".lock");
    fs::path ready = dir / "ready";
    auto holder = test::start_shell("exec /usr/bin/flock -x '" + lock_file.string() + "' /bin/sh -c ': > \"" +
                                    ready.string() + "\"; exec /bin/sleep 60'");
    ASSERT_TRUE(test::wait_until([&] { return exists(ready); }, std::chrono::seconds(20)));

    std::string deferred = "project_folder_renumber_heal_deferred:device=" + std::to_string(old_a.device) + "->" +
                           std::to_string(new_a.device) + ":inode=" + std::to_string(old_a.inode) +
                           ":project_lock_busy\n";
    EXPECT_EQ(heal(0), deferred);
    // The snapshot's pass defers it too, and keeps looking at each poll.
    EXPECT_EQ(snapshot_heal(), deferred);
    EXPECT_EQ(identity_of("chat_a"), key(old_a));
    EXPECT_TRUE(exists(data / "asset-transactions-v1" / dir_name(old_a)));

    ::kill(-holder.pid(), SIGKILL);
    ASSERT_TRUE(test::wait_until([&] { return process::poll_child_exit(holder).value().has_value(); },
                                 std::chrono::seconds(20)));
    // Same chats, no mount since: only the deferred pair brings the pass back.
    EXPECT_TRUE(snapshot_heal().starts_with("project_folder_renumber_healed:"));
    EXPECT_EQ(identity_of("chat_a"), key(new_a));
    EXPECT_EQ(snapshot_heal(), "");
    EXPECT_TRUE(exists(data / "asset-transactions-v1" / dir_name(new_a)));
}

// Fails the sync of one folder, so a rename there is made but reported as
// failed: the heal must still put it back.
int fsync_failing_in_reconcile(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string_view(target, length).ends_with("/stage-reconcile-v1")) {
        errno = EIO;
        return -1;
    }
    return real_io_hooks().fsync(fd);
}

TEST_F(RenumberHeal, AMoveThatFailsHalfWayPutsEverythingBack) {
    auto old_a = before(game_a);
    add_chat("chat_a", game_a, old_a);
    make("asset-transactions-v1/" + dir_name(old_a));
    make("stage-reconcile-v1/" + dir_name(old_a));
    IoHooks hooks = real_io_hooks();
    hooks.fsync = fsync_failing_in_reconcile;
    std::string err;
    {
        ScopedIoHooks scoped(hooks);
        err = heal(0);
    }
    EXPECT_TRUE(err.starts_with("project_folder_renumber_heal_failed:device=")) << err;
    EXPECT_NE(err.find(":project_folder_renumber_move_failed:stage_reconcile:"), std::string::npos) << err;
    EXPECT_EQ(identity_of("chat_a"), key(old_a));
    for (std::string parent : {"asset-transactions-v1", "stage-reconcile-v1"}) {
        EXPECT_TRUE(exists(data / parent / dir_name(old_a))) << parent;
        EXPECT_FALSE(exists(data / parent / dir_name(present(game_a)))) << parent;
    }
}

TEST_F(RenumberHeal, ALinkWhereAMoveGoesIsNotFollowed) {
    auto old_a = before(game_a);
    add_chat("chat_a", game_a, old_a);
    make("asset-transactions-v1/" + dir_name(old_a));
    fs::create_directories(dir / "outside" / dir_name(old_a));
    fs::create_directory_symlink(dir / "outside", data / "stage-reconcile-v1");

    std::string err = heal(0);
    EXPECT_NE(err.find(":project_folder_renumber_move_failed:stage_reconcile:"), std::string::npos) << err;
    EXPECT_TRUE(exists(dir / "outside" / dir_name(old_a)));
    EXPECT_FALSE(exists(dir / "outside" / dir_name(present(game_a))));
    EXPECT_TRUE(exists(data / "asset-transactions-v1" / dir_name(old_a)));
    EXPECT_EQ(identity_of("chat_a"), key(old_a));
}

}  // namespace
}  // namespace zembrook
