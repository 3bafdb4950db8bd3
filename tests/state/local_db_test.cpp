#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "state/db_fixtures.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(LocalDb, CreatesMissingFoldersAndSetsConnectionPragmas) {
    TempDir dir;
    auto path = dir / "a/b/c/local-state-v1.sqlite3";
    auto db = open_local_state_db(path);
    ASSERT_TRUE(db.has_value()) << db.error();
    EXPECT_EQ(test::query_rows(*db, "PRAGMA foreign_keys"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(test::query_rows(*db, "PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));
    EXPECT_EQ(test::query_rows(*db, "PRAGMA busy_timeout"), (std::vector<std::string>{"30000"}));
    EXPECT_EQ(test::query_rows(*db, "PRAGMA user_version"), (std::vector<std::string>{"19"}));
}

// One person's chats are for that person only, and the database is never
// made at the far end of a link planted at its name.
TEST(LocalDb, CreatesPrivateFilesAndRefusesALinkAtItsName) {
    TempDir dir;
    auto path = dir / "local-state-v1.sqlite3";
    {
        auto db = open_local_state_db(path);
        ASSERT_TRUE(db.has_value()) << db.error();
        ASSERT_TRUE(db->exec("INSERT INTO settings(key, value) VALUES ('k', 'v')").has_value());
        for (const char* name : {"local-state-v1.sqlite3", "local-state-v1.sqlite3-wal", "local-state-v1.sqlite3-shm"}) {
            struct stat st {};
            ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        }
    }
    for (bool dangling : {true, false}) {
        auto linked = dir / (dangling ? "dangling.sqlite3" : "linked.sqlite3");
        auto target = dir / (dangling ? "absent.sqlite3" : "local-state-v1.sqlite3");
        fs::create_symlink(target, linked);
        auto db = open_local_state_db(linked);
        ASSERT_FALSE(db.has_value()) << linked;
        EXPECT_TRUE(db.error().starts_with("local_database_open_failed:")) << db.error();
        EXPECT_EQ(fs::exists(target), !dangling) << target;
    }
    // A named pipe would block SQLite's first read for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe.sqlite3").c_str(), 0600), 0);
    auto piped = open_local_state_db(dir / "pipe.sqlite3");
    ASSERT_FALSE(piped.has_value());
    EXPECT_EQ(piped.error(), "local_database_open_failed:not a regular file: " + (dir / "pipe.sqlite3").string());
}

// Root may write any file, so the read-only database is opened by another
// user in a forked child.
TEST(LocalDb, RefusesADatabaseItCannotWrite) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));  // the other user passes through
    auto folder = dir / "data";
    fs::create_directory(folder);
    auto path = folder / "local-state-v1.sqlite3";
    ASSERT_TRUE(open_local_state_db(path).has_value());
    for (auto p : {folder, path}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    for (const char* side : {"-wal", "-shm"}) fs::remove(path.string() + side);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        auto db = open_local_state_db(path);
        std::string answer = db ? std::string("opened") : db.error();
        (void)!::write(pipe_fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(answer, "local_database_open_failed:the database file cannot be written, so nothing would be saved: " +
                          path.string());
}

TEST(LocalDb, ReportsAFolderThatCannotBeMade) {
    TempDir dir;
    test::write_file(dir / "file", "x");
    auto db = open_local_state_db(dir / "file/sub/db.sqlite3");
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error(), "local_data_directory_failed:Not a directory (os error 20)");
}

TEST(LocalDb, RefusesAPathWithANulByte) {
    TempDir dir;
    auto db = open_local_state_db(dir.str() + std::string("/db\0x", 5));
    ASSERT_FALSE(db.has_value());
    EXPECT_TRUE(db.error().starts_with("local_database_open_failed:")) << db.error();
}

TEST(LocalDb, UpgradesAgainWhenTheFileWasReplaced) {
    TempDir dir;
    auto path = dir / "db.sqlite3";
    ASSERT_TRUE(open_local_state_db(path).has_value());
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
    test::build_fixture(path, "v12");
    auto db = open_local_state_db(path);
    ASSERT_TRUE(db.has_value()) << db.error();
    EXPECT_EQ(db->user_version().value(), 19);
    EXPECT_EQ(test::query_rows(*db, "SELECT COUNT(*) FROM message_asset_references"), (std::vector<std::string>{"1"}));
}

// Files that are not usable databases are reported, and left exactly as they were.
TEST(LocalDb, BadFilesAreReportedAndLeftAlone) {
    struct Case {
        const char* name;
        std::string (*make)(const fs::path&);
        const char* error;
    };
    const Case cases[] = {
        {"not a database",
         [](const fs::path& path) {
             test::write_file(path, std::string(4096, 'z'));
             return std::string();
         },
         "local_database_failed:file is not a database"},
        {"truncated",
         [](const fs::path& path) {
             test::build_fixture(path, "v10");
             auto bytes = test::read_file(path);
             test::write_file(path, bytes.substr(0, 5000));
             return std::string();
         },
         "local_database_failed:database disk image is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto path = dir / "local-state-v1.sqlite3";
        c.make(path);
        auto before = test::read_file(path);
        auto db = open_local_state_db(path);
        ASSERT_FALSE(db.has_value());
        EXPECT_EQ(db.error(), c.error);
        auto retiring = open_local_state_db_retiring_newer(path);
        ASSERT_FALSE(retiring.has_value());
        EXPECT_EQ(retiring.error(), c.error);
        EXPECT_EQ(test::read_file(path), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// Another process holds the file locked for longer than the first busy
// time-out: the open waits that long, then reports the lock.
TEST(LocalDb, FileLockedByAnotherProcessIsReported) {
    TempDir dir;
    auto path = dir / "local-state-v1.sqlite3";
    test::build_fixture(path, "v10");
    auto before = test::read_file(path);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        auto db = test::open_plain(path);
        bool locked = db.exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;").has_value();
        char byte = locked ? '1' : '0';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');
    auto db = open_local_state_db(path);
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error(), "local_database_failed:database is locked");
    EXPECT_EQ(test::read_file(path), before);
}

TEST(LocalDb, TwoProcessesWritingAtOnceLoseNothing) {
    TempDir dir;
    auto path = dir / "local-state-v1.sqlite3";
    ASSERT_TRUE(open_local_state_db(path).has_value());
    constexpr int kWrites = 200;
    auto write_rows = [&](const char* who) {
        for (int i = 0; i < kWrites; ++i) {
            auto db = open_local_state_db(path);
            if (!db) return false;
            auto key = fmt::format("{}-{}", who, i);
            if (!sql::execute(*db, "INSERT INTO settings(key,value) VALUES(?1,?2)", key, who)) return false;
        }
        return true;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(write_rows("child") ? 0 : 1);
    bool parent_ok = write_rows("parent");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(parent_ok);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto db = open_local_state_db(path);
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(test::query_rows(*db, "SELECT value, COUNT(*) FROM settings GROUP BY value ORDER BY value"),
              (std::vector<std::string>{fmt::format("child|{}", kWrites), fmt::format("parent|{}", kWrites)}));
}

// Puts the file in write-ahead-log mode with one row only in the log, and
// keeps a connection open so the log and its index stay on disk. Close it
// last: closing removes the side files under their first names.
sql::Connection keep_log(const fs::path& path) {
    auto keeper = test::open_plain(path);
    auto status = keeper.exec("PRAGMA journal_mode=WAL; INSERT INTO chats VALUES('chat-log','only in the log','x');");
    if (!status) throw std::runtime_error(status.error());
    return keeper;
}

TEST(LocalDb, StartupOpenRetiresOnlyNewerFiles) {
    struct Case { const char* fixture; bool retired; };
    const Case cases[] = {{"v19", false}, {"v20", true}, {"v25", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        auto path = dir / "local-state-v1.sqlite3";
        test::build_fixture(path, c.fixture);
        if (!c.retired) {
            auto opened = detail::open_local_state_db_retiring_newer(path, 1700000000123);
            ASSERT_TRUE(opened.has_value()) << opened.error();
            EXPECT_FALSE(opened->retired.has_value());
            EXPECT_EQ(test::query_rows(opened->db, "SELECT COUNT(*) FROM chats"), (std::vector<std::string>{"2"}));
            continue;
        }
        auto keeper = keep_log(path);
        auto opened = detail::open_local_state_db_retiring_newer(path, 1700000000123);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        EXPECT_EQ(opened->db.user_version().value(), 19);
        ASSERT_TRUE(opened->retired.has_value());
        int version = c.fixture == std::string("v20") ? 20 : 25;
        auto retired_name = fmt::format("local-state-v1.sqlite3.retired-schema-{}-1700000000123", version);
        EXPECT_EQ(opened->retired->path, dir / retired_name);
        EXPECT_EQ(opened->retired->version, version);
        EXPECT_TRUE(fs::exists(dir / (retired_name + "-wal")));
        EXPECT_TRUE(fs::exists(dir / (retired_name + "-shm")));
        EXPECT_EQ(test::query_rows(opened->db, "SELECT COUNT(*) FROM chats"), (std::vector<std::string>{"0"}));
        opened->db = sql::Connection();
        {
            // The retired file still finds the row that only its log holds.
            auto old = test::open_plain(dir / retired_name);
            EXPECT_EQ(test::query_rows(old, "SELECT id FROM chats ORDER BY id"),
                      (std::vector<std::string>{"chat-log", "chat-new"}));
        }
    }
}

TEST(LocalDb, FailedRetireKeepsTheDatabaseWithItsLog) {
    TempDir dir;
    auto path = dir / "local-state-v1.sqlite3";
    test::build_fixture(path, "v20");
    auto keeper = keep_log(path);
    // A folder in the way of the main file's retired name makes its rename fail
    // after both side files were moved.
    auto blocker = dir / "local-state-v1.sqlite3.retired-schema-20-42";
    test::write_file(blocker / "inside", "x");
    auto opened = detail::open_local_state_db_retiring_newer(path, 42);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "local_database_retire_failed:Is a directory (os error 21)");
    EXPECT_TRUE(fs::exists(dir / "local-state-v1.sqlite3-wal"));
    EXPECT_TRUE(fs::exists(dir / "local-state-v1.sqlite3-shm"));
    EXPECT_FALSE(fs::exists(blocker.string() + "-wal"));
    EXPECT_FALSE(fs::exists(blocker.string() + "-shm"));
    auto db = test::open_plain(path);
    EXPECT_EQ(db.user_version().value(), 20);
    EXPECT_EQ(test::query_rows(db, "SELECT id FROM chats ORDER BY id"), (std::vector<std::string>{"chat-log", "chat-new"}));
}

}  // namespace
}  // namespace zembrook
