#include "export/export_native_runs.hpp"

namespace zembrook {

Status record_export_native_process(ExportOwnershipContext& context, pid_t pid, const std::string& start_identity) {
    if (context.journal == nullptr || !context.journal_phase) return fail("release_export_operation_journal_missing");
    auto& journal = *context.journal;
    journal.native_process_group_id = static_cast<std::uint32_t>(pid);
    journal.native_executable_path_sha256 = context.executable_path_sha256;
    journal.native_runner_authority = context.runner_authority;
    journal.native_process_start_identity = start_identity;
    return context.journal_phase(journal, kNativeProcessOwnedPhase);
}

process::OwnershipStep export_ownership_step(ExportOwnershipContext& context) {
    return [&context](pid_t pid, const std::string& start_identity) {
        return record_export_native_process(context, pid, start_identity);
    };
}

}  // namespace zembrook
