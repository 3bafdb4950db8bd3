#pragma once
// Runs a program as a child and captures how it ended and what it wrote:
// the way tests drive the staged zembrook-desktop and the stand-ins.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zembrook::test {

struct ChildSpec {
    std::string program;                 // path of the executable
    std::vector<std::string> args;       // arguments after argument 0
    std::optional<std::string> argv0;    // argument 0; the program path when unset
    // Changes to the inherited environment: a value sets, nullopt unsets.
    std::map<std::string, std::optional<std::string>> env;
    bool clear_env = false;              // start from an empty environment
    std::string stdin_text;              // written, then standard input is closed
    std::string cwd;                     // working folder; inherited when empty
    std::chrono::milliseconds timeout{60000};  // scaled by time_scale()
};

struct ChildRun {
    int wait_status = 0;
    bool exited = false;                 // ended by exit, not a signal
    int exit_code = -1;                  // exit status when `exited`
    int signal = 0;                      // terminating signal otherwise
    bool timed_out = false;              // killed by the timeout
    std::string out;                     // standard output
    std::string err;                     // standard error
};

ChildRun run_child(const ChildSpec& request);

// The staged program that tests run (the install tree inside the build folder).
std::string staged_exe();
std::string stage_dir();
std::string source_dir();
std::string fakes_dir();

// Removes the lines a sanitizer runtime may add to standard error, so tests
// compare only what the program itself wrote.
std::string without_sanitizer_noise(const std::string& err);

}  // namespace zembrook::test
