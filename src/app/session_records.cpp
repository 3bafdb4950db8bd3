#include "app/session_records.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/crash_recorder.hpp"
#include "base/named_thread.hpp"
#include "base/own_files.hpp"
#include "base/process_start.hpp"
#include "codec/record.hpp"

namespace zembrook::app {

using codec::optional_omit;
using codec::required;

namespace {

struct RunningFile {
    std::string version;
    std::uint64_t startedAtUnixMs = 0;
    std::uint64_t aliveAtUnixMs = 0;
    std::uint32_t pid = 0;
    bool processStarted = false;
};
ZEMBROOK_RECORD(RunningFile, required<&R::version>("version"), required<&R::startedAtUnixMs>("startedAtUnixMs"),
                required<&R::aliveAtUnixMs>("aliveAtUnixMs"), required<&R::pid>("pid"),
                required<&R::processStarted>("processStarted"));

struct PanicFile {
    std::uint64_t atUnixMs = 0;
    std::string message, location, thread;
};
ZEMBROOK_RECORD(PanicFile, required<&R::atUnixMs>("atUnixMs"), required<&R::message>("message"),
                required<&R::location>("location"), required<&R::thread>("thread"));

// The session lock guards the ended flag and every write of the running
// record, so the record is never written again after it was removed.
std::mutex g_session_lock;
std::condition_variable g_session_ended_cv;
bool g_session_ended = false;

std::mutex g_folder_lock;  // guards g_folder
std::filesystem::path g_folder;

// A running record is a few hundred bytes; more is not ours.
constexpr std::size_t kRunningRecordMaxBytes = 64 * 1024;

}  // namespace

std::uint64_t unix_ms_now() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string encode_running_record(const RunningRecord& r) {
    return codec::write(RunningFile{r.version, r.started_at_unix_ms, r.alive_at_unix_ms, r.pid, r.process_started});
}

std::string encode_panic_record(const PanicRecord& r) {
    return codec::write(PanicFile{r.at_unix_ms, r.message, r.location, r.thread});
}

bool running_record_is_ours(const std::filesystem::path& path, std::uint32_t pid) {
    auto text = read_own_file(path, kRunningRecordMaxBytes);
    if (!text || !*text) return true;
    auto record = codec::read<RunningFile>(**text);
    if (!record) return true;
    return record->pid == pid || !record->processStarted;
}

void publish_session_folder(const std::filesystem::path& folder) {
    {
        std::lock_guard lock(g_folder_lock);
        if (g_folder.empty()) g_folder = folder;
    }
    remember_crash_session_folder(session_folder());
}

std::filesystem::path session_folder() {
    std::lock_guard lock(g_folder_lock);
    return g_folder;
}

Status start_session_record(const std::filesystem::path& folder, std::string_view version) {
    publish_session_folder(folder);
    auto path = folder / kRunningRecordFile;
    auto pid = static_cast<std::uint32_t>(getpid());
    std::uint64_t started = unix_ms_now();
    {
        std::lock_guard lock(g_session_lock);
        if (!write_own_file(path, encode_running_record({std::string(version), started, started, pid, true})))
            return fail("session_record_write_failed:" + path.string());
    }
    auto thread = spawn_named_thread("zembrook-session-mark", [path, version = std::string(version), started, pid] {
        std::unique_lock lock(g_session_lock);
        for (;;) {
            // Ending the session wakes the wait, so it never writes again.
            if (g_session_ended_cv.wait_for(lock, std::chrono::seconds(60), [] { return g_session_ended; })) return;
            if (!running_record_is_ours(path, pid)) return;
            (void)write_own_file(path, encode_running_record({version, started, unix_ms_now(), pid, true}));
        }
    });
    if (!thread) return fail("session_mark_thread_failed:" + thread.error());
    // A diagnostic this very process wrote before its session existed is
    // superseded by the session: the next start must not count it.
    if (take_startup_diagnostic_flag()) {
        std::error_code ec;
        std::filesystem::remove(folder / kStartupDiagnosticFile, ec);
    }
    return {};
}

void end_session_record() {
    std::lock_guard lock(g_session_lock);
    g_session_ended = true;
    g_session_ended_cv.notify_all();
    auto folder = session_folder();
    if (folder.empty()) return;
    if (!running_record_is_ours(folder / kRunningRecordFile, static_cast<std::uint32_t>(getpid()))) return;
    std::error_code ec;
    std::filesystem::remove(folder / kRunningRecordFile, ec);
    std::filesystem::remove(folder / kEndedBySetupFile, ec);
}

Status write_startup_diagnostic(const std::filesystem::path& folder, std::string_view file_name,
                                std::string_view component, std::string_view error) {
    if (!create_own_folder(folder)) return fail("startup_diagnostic_root_unavailable");
    auto text = std::make_unique<FixedText>();
    render_startup_diagnostic(*text, unix_ms_now(), component, error, static_cast<std::uint32_t>(getpid()),
                              own_process_start_token());
    if (!write_own_file(folder / file_name, text->view())) return fail("startup_diagnostic_write_failed");
    return {};
}

}  // namespace zembrook::app
