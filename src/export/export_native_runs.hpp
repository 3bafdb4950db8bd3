#pragma once
// The release export's native runs write each child into the export's
// operation journal while the child still waits at the runner's gate, so a
// crash of the program leaves on disk exactly which process to stop.
//
// Least form: the export's operation journal (its file, its other fields,
// its phases) belongs to the export publication journals, not built yet;
// the record here holds the fields these runs write, and the journal's
// phase write is the context's `journal_phase`, which that subsystem
// supplies.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "process/supervised_job.hpp"

namespace zembrook {

inline constexpr std::string_view kNativeProcessOwnedPhase = "native_process_owned";
inline constexpr std::string_view kPreflightProcessOwnedPhase = "ordinary_preflight_process_owned";
inline constexpr std::string_view kPreflightCompletePhase = "ordinary_preflight_complete";

// The fields of the export's operation journal that a native run writes.
struct ExportOperationJournal {
    std::string status;  // the phase
    std::optional<std::uint32_t> native_process_group_id;
    std::optional<std::string> native_executable_path_sha256;
    std::optional<std::string> native_runner_authority;
    std::optional<std::string> native_process_start_identity;
};

// One run's ownership context: the journal shared with the export, the
// phase write (sets `status` and writes the journal file under the project;
// its error passes unchanged), the digest of the executable's path and the
// runner authority text the export prepared.
struct ExportOwnershipContext {
    ExportOperationJournal* journal = nullptr;
    std::function<Status(ExportOperationJournal&, std::string_view phase)> journal_phase;
    std::string executable_path_sha256;
    std::string runner_authority;
};

// Writes the held child (id `pid`, start identity `start_identity`) into the
// journal with the phase "native_process_owned". For engine runs the
// runner re-checks the pinned engine right after this step, before the
// release.
Status record_export_native_process(ExportOwnershipContext& context, pid_t pid, const std::string& start_identity);

// The runner's ownership step over a context that outlives the run.
process::OwnershipStep export_ownership_step(ExportOwnershipContext& context);

// The ordinary preflight's scene probe, under its own phases. "Owned":
// the held child written with "ordinary_preflight_process_owned" (the
// runner re-checks the pinned engine right after, before the release).
// "Finished": only while the journal still names child `pid`, the four
// fields cleared and "ordinary_preflight_complete" written; otherwise
// "release_export_ordinary_preflight_ownership_changed" and no write.
Status record_preflight_probe_owned(ExportOwnershipContext& context, pid_t pid, const std::string& start_identity);
Status record_preflight_probe_finished(ExportOwnershipContext& context, pid_t pid);

}  // namespace zembrook
