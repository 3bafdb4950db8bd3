#pragma once
// The journal an operation keeps of its coordinator process and of how to
// roll the project back if the program dies in the middle of it: its three
// records and their strict reader, the one declaration of them in the
// program. Its file, key, authentication, start-up recovery and removal are
// process supervision's (`process/operation_journal.hpp`). The writer builds
// each record as a value tree (`codec::to_json`), so members come out in
// byte order of keys, and that canonical text is what the authentication
// code covers; a read and a write give back the same bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "turn_undo/operation_rollback.hpp"

namespace zembrook {

struct OperationRollbackBody {
    std::string project_root;
    std::uint64_t project_root_device = 0;
    std::uint64_t project_root_inode = 0;
    std::vector<OperationRollbackFile> files;
    std::vector<std::string> created_paths;
    std::optional<UnbuiltScaffold> restore_unbuilt_project;
    friend bool operator==(const OperationRollbackBody&, const OperationRollbackBody&) = default;
};
ZEMBROOK_STRICT_RECORD(OperationRollbackBody,
    required<&R::project_root>("projectRoot"),
    required<&R::project_root_device>("projectRootDevice"),
    required<&R::project_root_inode>("projectRootInode"),
    required<&R::files>("files"),
    defaulted<&R::created_paths>("createdPaths"),
    optional_null<&R::restore_unbuilt_project>("restoreUnbuiltProject"));

struct OperationProcessBody {
    std::string schema_version;
    std::string operation_id;
    std::string chat_id;
    std::uint32_t owner_uid = 0;
    std::uint32_t process_group_id = 0;
    std::string process_start_identity;
    std::string executable_path;
    std::string job_root;
    std::uint64_t job_root_device = 0;
    std::uint64_t job_root_inode = 0;
    std::uint32_t job_root_mode = 0;
    std::optional<OperationRollbackBody> rollback;
    friend bool operator==(const OperationProcessBody&, const OperationProcessBody&) = default;
};
ZEMBROOK_STRICT_RECORD(OperationProcessBody,
    required<&R::schema_version>("schemaVersion"),
    required<&R::operation_id>("operationId"),
    required<&R::chat_id>("chatId"),
    required<&R::owner_uid>("ownerUid"),
    required<&R::process_group_id>("processGroupId"),
    required<&R::process_start_identity>("processStartIdentity"),
    required<&R::executable_path>("executablePath"),
    required<&R::job_root>("jobRoot"),
    required<&R::job_root_device>("jobRootDevice"),
    required<&R::job_root_inode>("jobRootInode"),
    required<&R::job_root_mode>("jobRootMode"),
    optional_null<&R::rollback>("rollback"));

inline constexpr std::string_view kOperationJournalSchema = "zembrook.plan664.operationProcessJournal.v1";

struct OperationProcessJournal {
    OperationProcessBody body;
    std::string recovery_mac;
    friend bool operator==(const OperationProcessJournal&, const OperationProcessJournal&) = default;
};
ZEMBROOK_STRICT_RECORD(OperationProcessJournal,
    required<&R::body>("body"),
    required<&R::recovery_mac>("recoveryMac"));

inline Result<OperationProcessJournal> read_operation_process_journal(std::string_view text) {
    return codec::read<OperationProcessJournal>(text);
}

}  // namespace zembrook
