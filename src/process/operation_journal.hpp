#pragma once
// The operation process journal: one authenticated JSON file per operation
// that started processes, in "generated-world-operation-journals-v1" of the
// data folder. It names the operation's process group, the program that
// leads it, a job-root folder of working files and, when the operation may
// change the game, a rollback record. This reads journals back, checks them
// and retires them; the writer comes with the operations that start such
// processes (write_operation_journal is the one way to make a journal, so
// the reader and the writer share the authentication). The records are
// declared once, in `turn_undo/operation_process_journal.hpp`.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hashing.hpp"
#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"
#include "turn_undo/operation_process_journal.hpp"

namespace zembrook::process {

inline constexpr std::string_view kOperationJournalFolder = "generated-world-operation-journals-v1";
inline constexpr std::string_view kOperationJournalSecret = "operation-journal-secret.v1";
inline constexpr std::size_t kOperationJournalMaxBytes = 131072;

using JournalKey = Sha256Digest;

// "<data>/generated-world-operation-journals-v1", made 0700 when missing;
// it must be a folder of ours with exactly 0700.
// Errors: "operation_process_journal_directory_authority_invalid",
// "operation_process_journal_directory_failed".
Result<UniqueFd> open_operation_journal_dir(const std::filesystem::path& data_folder);

// The key, derived from the per-install secret "operation-journal-secret.v1"
// (HMAC-SHA-256 of a fixed label under the secret); with `create`, a secret
// of 32 random bytes is made when there is none.
// Error: "operation_process_journal_key_unavailable:<why>" ("secret_missing").
Result<JournalKey> load_operation_journal_key(const std::filesystem::path& data_folder, bool create);

// The tag over the schema, a zero byte and the body's canonical JSON.
std::string operation_journal_mac(const JournalKey& key, const OperationProcessBody& body);
// "operation_process_journal_authentication_failed" unless `mac` is the
// body's tag (64 hexadecimal digits of either case; compared in constant time).
Status verify_operation_journal_mac(const JournalKey& key, const OperationProcessBody& body, std::string_view mac);

// "<uuid>.json", or "operation_process_journal_name_invalid".
Result<std::string> operation_journal_file_name(std::string_view operation_id);
bool is_uuid_text(std::string_view text);

// The file's whole text with its open handle, after the file checks:
// "operation_process_journal_missing", "..._unavailable", "..._type_invalid",
// "..._identity_changed".
struct OpenJournal {
    std::string text;
    UniqueFd fd;
};
Result<OpenJournal> read_operation_journal_at(int folder_fd, const std::string& name);
Result<OperationProcessJournal> parse_operation_journal(std::string_view text);

// The recorded group as a process group id this program may query or
// signal: 2 up to the largest pid_t ("operation_process_journal_invalid"
// otherwise: 0 would name our own group, 1 init's).
Result<pid_t> recorded_process_group(const OperationProcessBody& body);

// Writes a journal (0600, exclusive temporary, renamed into place, folder
// synced), its tag made with the key.
Status write_operation_journal(int folder_fd, const JournalKey& key, const OperationProcessBody& body);

// Removes the name only while it is still the file that was read.
// Errors: "operation_process_journal_remove_failed", "operation_process_journal_identity_changed".
Status remove_operation_journal(int folder_fd, const std::string& name, const UniqueFd& open_file);

// Empties and removes the job root after checking it against the record;
// a job root that no longer exists counts as removed. Errors begin
// "operation_process_job_root_".
Status remove_operation_job_root(const OperationProcessBody& body);

// The names in a folder, without "." and "..", sorted by bytes, at most
// 100000 ("operation_process_job_root_too_large"); `error` on a failed listing.
Result<std::vector<std::string>> list_directory_names(int folder_fd, std::string_view error);

// Settles an operation that ended normally: its journal is checked, its
// group must be empty, then the job root and the journal go.
Status settle_operation_journal(const std::filesystem::path& data_folder, const std::filesystem::path& job_root);

}  // namespace zembrook::process
