#pragma once
// Running a short-lived child to completion with its standard input on the
// null device and its output captured: the least form of the supervised
// runner, used before the application exists (the early modes).

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zembrook {

struct CapturedChild {
    int wait_status = 0;  // as waitpid gives it; exit_status_text renders it
    std::string out;      // standard output, bytes as written
    std::string err;      // standard error, bytes as written

    bool exited_zero() const;
};

// Starts `program` with `args` (argument 0 is the program path) and the
// process's environment and working folder, and waits for it. Fails with the
// system's error text when it cannot be started or waited for.
Result<CapturedChild> run_captured_child(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zembrook
