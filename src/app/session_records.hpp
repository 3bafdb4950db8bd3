#pragma once
// How the next start tells how this one ended: the session running record
// (renewed while the program runs, removed on a proper exit), the crash
// record, and the start-up diagnostic for a crash on the main thread before
// the session record exists.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::app {

inline constexpr std::string_view kRunningRecordFile = "session-running-v1.json";
inline constexpr std::string_view kPanicRecordFile = "last-panic-v1.json";
inline constexpr std::string_view kStartupDiagnosticFile = "startup-diagnostic-v1.json";
inline constexpr std::string_view kEndedBySetupFile = "session-ended-by-setup-v1.json";

struct RunningRecord {
    std::string version;
    std::uint64_t started_at_unix_ms = 0;
    std::uint64_t alive_at_unix_ms = 0;
    std::uint32_t pid = 0;
    bool process_started = false;
};

struct PanicRecord {
    std::uint64_t at_unix_ms = 0;
    std::string message;
    std::string location;
    std::string thread;
};

std::uint64_t unix_ms_now();

std::string encode_running_record(const RunningRecord& record);
std::string encode_panic_record(const PanicRecord& record);

// True when the file cannot be read or parsed, names `pid`, or belongs to a
// process that never got through its start.
bool running_record_is_ours(const std::filesystem::path& path, std::uint32_t pid);

// The session folder, published once by start_session_record.
void publish_session_folder(const std::filesystem::path& folder);
std::filesystem::path session_folder();  // empty until published

// Writes this session's first running record and starts the keep-alive thread.
Status start_session_record(const std::filesystem::path& folder, std::string_view version);
// Ends the session: the keep-alive stops and our running record goes.
void end_session_record();

// "startup_diagnostic_root_unavailable", "..._serialize_failed", "..._write_failed".
Status write_startup_diagnostic(const std::filesystem::path& folder, std::string_view file_name,
                                std::string_view component, std::string_view error);

}  // namespace zembrook::app
