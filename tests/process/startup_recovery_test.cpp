// Start-up recovery of operations a killed run left behind: real journal
// files, a real database, a real process group still running.

#include "process/startup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_godot_fixture.hpp"
#include "process/child_registry.hpp"
#include "process/operation_journal.hpp"
#include "process/process_group.hpp"
#include "process/spawned_child.hpp"
#include "state/local_db.hpp"
#include "state/sqlite.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChat = "chat-1";

struct KilledRun {
    TempDir dir{"zembrook-recovery"};
    fs::path root = fs::canonical(dir.path());
    fs::path data = root / "data";
    fs::path runtime = root / "runtime";
    fs::path project = root / "project";
    fs::path db_path = data / kLocalStateFileName;
    UniqueFd journals;
    process::JournalKey key{};

    KilledRun() {
        fs::create_directories(data);
        fs::create_directories(runtime);
        fs::create_directories(project);
        fs::copy_file(ZEMBROOK_FAKE_GODOT, runtime / "godot");
        journals = process::open_operation_journal_dir(data).value();
        key = process::load_operation_journal_key(data, true).value();
        auto db = open_local_state_db(db_path).value();
        (void)sql::execute(db, "INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at)"
                               " VALUES(?1,'t','/p','x','2026-01-01T00:00:00Z','2026-01-01T00:00:00Z')", kChat).value();
    }

    void add_row(const std::string& operation, const std::string& state) {
        auto db = open_local_state_db(db_path).value();
        (void)sql::execute(db, "INSERT INTO director_operations(operation_id,chat_id,state,created_at)"
                               " VALUES(?1,?2,?3,'2026-01-01T00:00:00Z')", operation, kChat, state).value();
    }

    std::string row_state(const std::string& operation) {
        auto db = open_local_state_db(db_path).value();
        return sql::query_text(db, "SELECT state FROM director_operations WHERE operation_id=?1", operation)
            .value()
            .value_or("none");
    }

    // A job root with one snapshot, and the journal of an operation whose
    // group is `group` led by the runtime's engine.
    OperationProcessBody body(const std::string& operation, pid_t group, const std::string& identity) {
        fs::path job = data / "jobs" / operation;
        fs::create_directories(job / "snap");
        ::chmod(job.c_str(), 0700);
        ::chmod((job / "snap").c_str(), 0700);
        write_file(job / "snap" / "main.gd", "original\n");
        ::chmod((job / "snap" / "main.gd").c_str(), 0600);
        struct ::stat job_st {}, project_st {};
        ::stat(job.c_str(), &job_st);
        ::stat(project.c_str(), &project_st);
        OperationProcessBody b;
        b.schema_version = std::string(kOperationJournalSchema);
        b.operation_id = operation;
        b.chat_id = kChat;
        b.owner_uid = ::geteuid();
        b.process_group_id = static_cast<std::uint32_t>(group);
        b.process_start_identity = identity;
        b.executable_path = (runtime / "godot").string();
        b.job_root = job.string();
        b.job_root_device = job_st.st_dev;
        b.job_root_inode = job_st.st_ino;
        b.job_root_mode = 0700;
        b.rollback = OperationRollbackBody{project.string(), project_st.st_dev, project_st.st_ino,
                                                    {{"main.gd", "snap/main.gd", 9, sha256_hex("original\n")}},
                                                    {"made", "made/new.gd"}, std::nullopt};
        return b;
    }

    void write(const OperationProcessBody& b) {
        ASSERT_TRUE(process::write_operation_journal(journals.get(), key, b));
    }

    std::vector<std::string> journal_names() {
        return process::list_directory_names(journals.get(), "listing").value();
    }
};

// The engine of the killed run, still running in its own group.
process::StartedChild start_leftover(const fs::path& engine, const fs::path& state) {
    process::SpawnRequest request;
    request.program = engine.string();
    request.argv = {engine.string(), "--headless"};
    request.envp = {"ZEMBROOK_FAKE_GODOT_STATE=" + state.string()};
    request.output = process::SpawnRequest::Output::discard;
    write_file(state / "behaviour", "hang=1\ngrandchild=hold\n");
    auto child = process::spawn_child(request).value();
    wait_until([&] { return fs::exists(state / "calls" / "1" / "grandchild"); }, 10s);
    return child;
}

constexpr const char* kOp1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* kOp2 = "22222222-2222-4222-8222-222222222222";
constexpr const char* kOp3 = "33333333-3333-4333-8333-333333333333";

TEST(StartupRecovery, SettlesTheJournalsOfAKilledRun) {
    KilledRun run;
    auto leftover = start_leftover(run.runtime / "godot", run.root / "state");
    auto identity = process::read_process_start_identity(leftover.pid()).value();

    // An interrupted turn: its engine still runs, the project is half changed.
    run.add_row(kOp1, "pending");
    run.write(run.body(kOp1, leftover.pid(), identity));
    write_file(run.project / "main.gd", "changed by the turn\n");
    write_file(run.project / "made" / "new.gd", "new\n");
    // A completed turn whose journal was not removed yet; its group is gone.
    run.add_row(kOp2, "completed");
    run.write(run.body(kOp2, 999999, "1:2"));
    // A turn with no row.
    run.write(run.body(kOp3, 999998, "1:2"));
    // A leftover of an interrupted journal write, and a stray file.
    write_file(run.data / process::kOperationJournalFolder / ".tmp-x", "{");
    ::chmod((run.data / process::kOperationJournalFolder / ".tmp-x").c_str(), 0600);
    write_file(run.data / process::kOperationJournalFolder / "notes.txt", "mine");
    // A journal whose tag does not match.
    auto forged = run.body("44444444-4444-4444-8444-444444444444", 999997, "1:2");
    ASSERT_TRUE(process::write_operation_journal(run.journals.get(), process::JournalKey{}, forged));
    // An authentic journal naming group 0, which would be our own group.
    run.write(run.body("66666666-6666-4666-8666-666666666666", 0, "1:2"));
    // An open row without a journal.
    run.add_row("55555555-5555-4555-8555-555555555555", "cancelling");

    auto recovery = process::sweep_operation_journals(run.db_path, run.data, run.runtime);
    ASSERT_TRUE(recovery) << recovery.error();
    EXPECT_EQ(recovery->settled, 3u);
    EXPECT_EQ(recovery->cancelled, 1u);
    EXPECT_EQ(recovery->set_aside,
              (std::vector<std::string>{"44444444-4444-4444-8444-444444444444.json:operation_process_journal_authentication_failed",
                                        "66666666-6666-4666-8666-666666666666.json:operation_process_journal_invalid",
                                        "notes.txt:operation_process_journal_name_invalid"}));
    EXPECT_TRUE(run.journal_names().empty());
    EXPECT_TRUE(fs::is_directory(run.data / "recovery-set-aside-v1" / "operation_journal"));

    // The engine's group was stopped, the project restored, the rows settled.
    EXPECT_TRUE(process::poll_child_exit(leftover).value().has_value());
    EXPECT_TRUE(process::query_process_group_members(leftover.pid()).value().empty());
    EXPECT_EQ(read_file(run.project / "main.gd"), "original\n");
    EXPECT_FALSE(fs::exists(run.project / "made"));
    EXPECT_FALSE(fs::exists(run.data / "jobs" / kOp1));
    EXPECT_FALSE(fs::exists(run.data / "jobs" / kOp2));
    EXPECT_EQ(run.row_state(kOp1), "cancelled");
    EXPECT_EQ(run.row_state(kOp2), "completed");
    EXPECT_EQ(run.row_state("55555555-5555-4555-8555-555555555555"), "cancelled");
}

TEST(StartupRecovery, StopsOnlyWhileAProcessOfOursMayRun) {
    KilledRun run;
    auto leftover = start_leftover(run.runtime / "godot", run.root / "state");
    auto identity = process::read_process_start_identity(leftover.pid()).value();
    run.add_row(kOp1, "pending");
    auto body = run.body(kOp1, leftover.pid(), identity);
    body.executable_path = (run.runtime / "gone").string();  // cannot be proven
    run.write(body);
    auto recovery = process::sweep_operation_journals(run.db_path, run.data, run.runtime);
    ASSERT_FALSE(recovery);
    EXPECT_EQ(recovery.error(), "operation_process_survivors_remain");
    EXPECT_EQ(run.journal_names().size(), 1u) << "the journal stays for the next start";

    // Once the group is gone, the next start settles it.
    ::kill(-leftover.pid(), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return process::poll_child_exit(leftover).value().has_value(); }, 5s));
    ASSERT_TRUE(wait_until([&] { return process::query_process_group_members(leftover.pid()).value().empty(); }, 10s));
    recovery = process::sweep_operation_journals(run.db_path, run.data, run.runtime);
    ASSERT_TRUE(recovery) << recovery.error();
    EXPECT_EQ(recovery->settled, 1u);
    EXPECT_EQ(run.row_state(kOp1), "cancelled");
}

TEST(StartupRecovery, JournalAuthentication) {
    process::JournalKey key{};
    key[0] = 7;
    OperationProcessBody body;
    body.operation_id = kOp1;
    auto mac = process::operation_journal_mac(key, body);
    std::string upper = mac;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(process::verify_operation_journal_mac(key, body, upper));
    for (const std::string& bad : {mac.substr(1), mac + "0", std::string(64, '0')})
        EXPECT_EQ(process::verify_operation_journal_mac(key, body, bad).error(),
                  "operation_process_journal_authentication_failed");
    body.chat_id = "other";
    EXPECT_FALSE(process::verify_operation_journal_mac(key, body, mac));
}

TEST(StartupRecovery, EmptyJournalFolderNeedsNoKey) {
    TempDir dir;
    fs::create_directories(dir / "runtime");
    auto recovery = process::sweep_operation_journals(dir / kLocalStateFileName, dir.path(), dir / "runtime");
    ASSERT_TRUE(recovery) << recovery.error();
    EXPECT_EQ(recovery->settled, 0u);
    EXPECT_FALSE(fs::exists(dir.path() / process::kOperationJournalSecret));
}

}  // namespace
}  // namespace zembrook::test
