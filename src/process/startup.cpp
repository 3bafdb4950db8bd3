#include "process/startup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/hashing.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/set_aside.hpp"
#include "process/child_registry.hpp"
#include "process/operation_journal.hpp"
#include "process/process_group.hpp"
#include "process/recorded_process.hpp"
#include "state/director_rows.hpp"
#include "state/local_db.hpp"

namespace zembrook::process {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSetAsideKind = "operation_journal";

// A journal's end: settled, set aside with its error, or the sweep stops.
struct Outcome {
    enum Kind { settled, set_aside, stop } kind;
    std::string error;
};

Outcome set_aside_with(std::string error) { return {Outcome::set_aside, std::move(error)}; }

bool inside_folder(const fs::path& inner, const fs::path& outer) {
    auto it = inner.begin();
    for (const auto& part : outer) {
        if (it == inner.end() || *it != part) return false;
        ++it;
    }
    return true;
}

bool plain_relative(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (const auto& part : fs::path(path))
        if (part == "." || part == ".." || part.empty()) return false;
    return true;
}

// Reads a snapshot below the job root, one folder at a time without links.
Result<std::string> read_snapshot(const OperationProcessBody& body, const OperationRollbackFile& file) {
    if (!plain_relative(file.snapshot_relative)) return fail("operation_rollback_snapshot_invalid");
    UniqueFd folder(::open(body.job_root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return fail("operation_rollback_snapshot_invalid");
    struct ::stat root {};
    if (::fstat(folder.get(), &root) != 0) return fail("operation_rollback_snapshot_invalid");
    std::vector<std::string> parts;
    for (const auto& part : fs::path(file.snapshot_relative)) parts.push_back(part.string());
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        UniqueFd next(::openat(folder.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct ::stat st {};
        if (!next || ::fstat(next.get(), &st) != 0 || (st.st_mode & 022) != 0 || st.st_uid != root.st_uid)
            return fail("operation_rollback_snapshot_invalid");
        folder = std::move(next);
    }
    UniqueFd fd(::openat(folder.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct ::stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600 ||
        st.st_nlink != 1 || st.st_uid != body.owner_uid || static_cast<std::uint64_t>(st.st_size) != file.bytes)
        return fail("operation_rollback_snapshot_invalid");
    std::string bytes(file.bytes, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) return fail("operation_rollback_snapshot_invalid");
        done += static_cast<std::size_t>(n);
    }
    if (sha256_hex(bytes) != file.sha256) return fail("operation_rollback_snapshot_hash_mismatch");
    return bytes;
}

Status restore_operation_rollback(const OperationProcessBody& body) {
    if (!body.rollback) return {};
    const auto& rollback = *body.rollback;
    auto root = open_project_root(rollback.project_root,
                                  UnixFileIdentity{rollback.project_root_device, rollback.project_root_inode});
    if (!root) return fail("operation_rollback_project_root_changed");
    struct ::stat job {};
    if (::lstat(body.job_root.c_str(), &job) != 0) return fail("operation_process_job_root_unavailable");
    if (!S_ISDIR(job.st_mode) || job.st_dev != body.job_root_device || job.st_ino != body.job_root_inode)
        return fail("operation_process_job_root_identity_mismatch");
    if (rollback.restore_unbuilt_project) return fail("operation_rollback_restore_failed:unbuilt project");
    for (const auto& file : rollback.files) {
        auto bytes = TRY(read_snapshot(body, file));
        if (!write_rooted_file_atomic(*root, file.target_relative, bytes, AtomicWriteMode::Replace))
            return fail("operation_rollback_restore_failed");
    }
    fs::path project = root->path;
    for (auto it = rollback.created_paths.rbegin(); it != rollback.created_paths.rend(); ++it) {
        if (!plain_relative(*it)) return fail("operation_rollback_created_path_invalid");
        fs::path path = project / *it;
        struct ::stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return fail("operation_rollback_created_path_invalid");
        }
        if (S_ISLNK(st.st_mode)) return fail("operation_rollback_created_path_invalid");
        std::error_code ec;
        auto canonical = fs::canonical(path, ec);
        if (ec || !inside_folder(canonical, project)) return fail("operation_rollback_created_path_invalid");
        if (S_ISDIR(st.st_mode)) {
            if (::rmdir(canonical.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
                return fail("operation_rollback_restore_failed");
        } else if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
            if (::unlink(canonical.c_str()) != 0) return fail("operation_rollback_restore_failed");
        } else {
            return fail("operation_rollback_created_path_invalid");
        }
    }
    if (::fsync(root->fd.get()) != 0) return fail("operation_rollback_restore_failed");
    return {};
}

Outcome settle_journal(int folder_fd, const std::string& name, const JournalKey& key, const fs::path& runtime,
                       sql::Connection& db) {
    if (name.size() > 4 && name.starts_with(".tmp-")) {
        auto read = read_operation_journal_at(folder_fd, name);
        if (!read) return set_aside_with(read.error());
        if (auto removed = remove_operation_journal(folder_fd, name, read->fd); !removed)
            return set_aside_with(removed.error());
        return {Outcome::settled, {}};
    }
    if (!(name.size() > 5 && name.ends_with(".json") && is_uuid_text(std::string_view(name).substr(0, name.size() - 5))))
        return set_aside_with("operation_process_journal_name_invalid");
    auto read = read_operation_journal_at(folder_fd, name);
    if (!read) return set_aside_with(read.error());
    auto journal = parse_operation_journal(read->text);
    if (!journal) return set_aside_with(journal.error());
    const auto& body = journal->body;
    if (body.schema_version != kOperationJournalSchema || name != body.operation_id + ".json" ||
        body.owner_uid != ::geteuid())
        return set_aside_with("operation_process_journal_authentication_failed");
    if (auto authentic = verify_operation_journal_mac(key, body, journal->recovery_mac); !authentic)
        return set_aside_with(authentic.error());
    auto recorded_group = recorded_process_group(body);
    if (!recorded_group) return set_aside_with(recorded_group.error());
    const pid_t group = *recorded_group;

    std::error_code ec;
    fs::path executable = fs::canonical(body.executable_path, ec);
    bool exists = !ec;
    if (ec && ec != std::errc::no_such_file_or_directory) return set_aside_with("operation_process_executable_invalid");
    if (exists && !inside_folder(executable, runtime)) return set_aside_with("operation_process_executable_outside_runtime");
    // A start identity from another boot names no process alive now: the
    // group id may long since belong to someone else.
    auto boot = read_boot_identity();
    bool same_boot = !boot || body.process_start_identity.starts_with(*boot + ":");
    if (same_boot && exists) {
        auto stopped = signal_operation_process(group, body.process_start_identity, executable);
        if (!stopped && stopped.error() != "native_operation_process_identity_mismatch")
            return {Outcome::stop, stopped.error()};
        if (!stopped) {
            // Another process now leads the recorded group id: a stranger's
            // group, not ours to stop or wait for.
            auto members = query_process_group_members(group);
            if (!members) return {Outcome::stop, members.error()};
            if (std::find(members->begin(), members->end(), group) != members->end())
                return set_aside_with(stopped.error());
        }
    }
    if (same_boot) {
        auto members = query_process_group_members(group);
        if (!members) return {Outcome::stop, members.error()};
        // Members whose leader is gone cannot be told apart from the
        // operation's own descendants: they stay, and so does start-up.
        if (!members->empty()) return {Outcome::stop, "operation_process_survivors_remain"};
    }

    auto state = load_operation_state(db, body.chat_id, body.operation_id);
    if (!state) return {Outcome::stop, state.error()};
    if (!*state) {
        std::fprintf(stderr, "operation_process_journal_unrecorded:%s\n", body.operation_id.c_str());
        if (auto removed = remove_operation_job_root(body); !removed) return set_aside_with(removed.error());
    } else if (**state == DirectorOperationState::completed) {
        if (auto removed = remove_operation_job_root(body); !removed) return set_aside_with(removed.error());
    } else {
        if (auto restored = restore_operation_rollback(body); !restored) return set_aside_with(restored.error());
        if (auto removed = remove_operation_job_root(body); !removed) return set_aside_with(removed.error());
        if (auto cancelled = cancel_interrupted_operation(db, body.chat_id, body.operation_id); !cancelled)
            return {Outcome::stop, cancelled.error()};
    }
    if (auto removed = remove_operation_journal(folder_fd, name, read->fd); !removed) return set_aside_with(removed.error());
    return {Outcome::settled, {}};
}

}  // namespace

Result<OperationRecovery> sweep_operation_journals(const fs::path& db_path, const fs::path& data_folder,
                                                   const fs::path& runtime_folder) {
    auto folder = TRY(open_operation_journal_dir(data_folder));
    std::error_code ec;
    fs::path runtime = fs::canonical(runtime_folder, ec);
    if (ec) return fail("operation_process_runtime_invalid");
    auto db = TRY(open_local_state_db(db_path));
    auto names = TRY(list_directory_names(folder.get(), "operation_process_journal_directory_failed"));

    OperationRecovery recovery;
    std::optional<JournalKey> key;
    if (!names.empty()) {
        auto loaded = load_operation_journal_key(data_folder, false);
        if (loaded) key = *loaded;
        else {
            // Without the key nothing can be authenticated: every journal is
            // evidence to keep, not to act on.
            for (const auto& name : names) {
                auto moved = set_aside_evidence(data_folder, kSetAsideKind, data_folder / kOperationJournalFolder / name);
                if (!moved) return fail(moved.error());
                recovery.set_aside.push_back(name + ":" + loaded.error());
            }
            names.clear();
        }
    }
    for (const auto& name : names) {
        auto outcome = settle_journal(folder.get(), name, *key, runtime, db);
        if (outcome.kind == Outcome::stop) return fail(outcome.error);
        if (outcome.kind == Outcome::settled) {
            if (!name.starts_with(".tmp-")) ++recovery.settled;
            continue;
        }
        auto moved = set_aside_evidence(data_folder, kSetAsideKind, data_folder / kOperationJournalFolder / name);
        if (!moved) return fail(moved.error());
        recovery.set_aside.push_back(name + ":" + outcome.error);
    }
    auto open = TRY(list_open_operations(db));
    for (const auto& [chat_id, operation_id] : open) {
        TRY_STATUS(cancel_interrupted_operation(db, chat_id, operation_id));
        ++recovery.cancelled;
    }
    return recovery;
}

Status recover_operation_processes(const fs::path& db_path, const fs::path& data_folder, const fs::path& runtime_folder) {
    auto recovery = TRY(sweep_operation_journals(db_path, data_folder, runtime_folder));
    for (const auto& line : recovery.set_aside) std::fprintf(stderr, "operation_journal_set_aside:%s\n", line.c_str());
    return {};
}

}  // namespace zembrook::process
