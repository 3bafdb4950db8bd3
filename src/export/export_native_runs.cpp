#include "export/export_native_runs.hpp"

namespace zembrook {

namespace {

Status record_owned(ExportOwnershipContext& context, pid_t pid, const std::string& start_identity,
                    std::string_view phase) {
    if (context.journal == nullptr || !context.journal_phase) return fail("release_export_operation_journal_missing");
    auto& journal = *context.journal;
    journal.native_process_group_id = static_cast<std::uint32_t>(pid);
    journal.native_executable_path_sha256 = context.executable_path_sha256;
    journal.native_runner_authority = context.runner_authority;
    journal.native_process_start_identity = start_identity;
    return context.journal_phase(journal, phase);
}

}  // namespace

Status record_export_native_process(ExportOwnershipContext& context, pid_t pid, const std::string& start_identity) {
    return record_owned(context, pid, start_identity, kNativeProcessOwnedPhase);
}

Status record_preflight_probe_owned(ExportOwnershipContext& context, pid_t pid, const std::string& start_identity) {
    return record_owned(context, pid, start_identity, kPreflightProcessOwnedPhase);
}

Status record_preflight_probe_finished(ExportOwnershipContext& context, pid_t pid) {
    if (context.journal == nullptr || !context.journal_phase) return fail("release_export_operation_journal_missing");
    auto& journal = *context.journal;
    if (!journal.native_process_group_id || *journal.native_process_group_id != static_cast<std::uint32_t>(pid))
        return fail("release_export_ordinary_preflight_ownership_changed");
    journal.native_process_group_id.reset();
    journal.native_executable_path_sha256.reset();
    journal.native_runner_authority.reset();
    journal.native_process_start_identity.reset();
    return context.journal_phase(journal, kPreflightCompletePhase);
}

process::OwnershipStep export_ownership_step(ExportOwnershipContext& context) {
    return [&context](pid_t pid, const std::string& start_identity) {
        return record_export_native_process(context, pid, start_identity);
    };
}

}  // namespace zembrook
