#pragma once
// The crash recorder: a C++ terminate handler and a fatal-signal handler that
// write what crashed, where and on which thread, then hand over to the
// handler that was installed before them (which prints the usual report and
// ends the process).
//
// Once the session folder is known the record is "last-panic-v1.json" there.
// Before that, a crash of the main thread with the data folder remembered
// writes the start-up diagnostic instead, so a start that dies before its
// session exists still leaves a trace for the next one.
//
// The writing path allocates nothing and takes no lock: it runs inside a
// signal handler, possibly on a thread that crashed inside malloc.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zembrook::app {

// The code in front of the start-up diagnostic of a main-thread crash.
inline constexpr std::string_view kShellSetupFailedCode = "gtk_setup_failed";

// Installs both handlers, remembering the previous ones; the calling thread
// is the main thread. A second call changes nothing.
void install_panic_recorder();

// The data folder for a crash before the session exists (the first value stays).
void remember_crash_data_folder(const std::filesystem::path& folder);
// The session folder, published by the session record (the first value stays).
void remember_crash_session_folder(const std::filesystem::path& folder);

// Records a crash of the calling thread, once per process; later calls do
// nothing. Used by both handlers; callable from a signal handler.
void record_panic(std::string_view message, std::string_view location) noexcept;

// Set when this process wrote a start-up diagnostic; reading clears it.
bool take_startup_diagnostic_flag();

// A text of bounded size built without allocating.
class FixedText {
public:
    // Room for the largest record: 4096 characters of text (plus 64 of the
    // component) at up to six bytes each once escaped, so a record is never
    // cut into text that does not read.
    static constexpr std::size_t kCapacity = 32768;
    void append(std::string_view text) noexcept;
    void append_u64(std::uint64_t value) noexcept;
    // A JSON string literal, escaped as the program's JSON writer escapes.
    void append_json_string(std::string_view text) noexcept;
    std::string_view view() const noexcept { return {buffer_, size_}; }

private:
    char buffer_[kCapacity];
    std::size_t size_ = 0;
};

// The two records as text (compact crash record; the diagnostic indented by
// two spaces). The diagnostic keeps at most 64 characters of the component
// and 4096 of the error.
void render_panic_record(FixedText& out, std::uint64_t at_unix_ms, std::string_view message,
                         std::string_view location, std::string_view thread) noexcept;
// `process_start` (the process's start token, `process_start_token`) is
// written as "processStart" beside the pid when known, so a later process
// that is given the same id is not taken for the one that failed.
void render_startup_diagnostic(FixedText& out, std::uint64_t at_unix_ms, std::string_view component,
                               std::string_view error, std::uint32_t pid, std::string_view process_start) noexcept;

// "2024-05-01T12:00:00.123Z" for milliseconds since the Unix epoch.
void append_rfc3339_millis(FixedText& out, std::uint64_t unix_ms) noexcept;

}  // namespace zembrook::app
