#pragma once
// Two small ways to start a child: a short-lived child run to completion
// with its output captured (the early modes; a direct job of the supervised
// runner, so it has the runner's group, deadline, caps and clean-up), and a
// detached child that is let go (the desktop's opener).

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

// Starts `program` with `args` (argument 0 is the program path and is not
// passed on: the child sees the path) and the process's environment and
// working folder, and waits for it within the runner's 120 s. Errors are the
// runner's, labelled "captured_child".
Result<CapturedChild> run_captured_child(const std::filesystem::path& program, const std::vector<std::string>& args);

// Starts `program` (a path, not looked up) with `args` as above and lets it
// go: it runs in a session of its own, with standard input on the null
// device and the process's standard output and error (its log). Nobody
// waits for it: an intermediate child that ends at once is reaped here, and
// the program becomes the child of init (or the nearest subreaper), so no
// zombie stays and no thread waits. Returns once the program has been
// executed; fails with the system's error text when it cannot be started
// or executed.
Status start_detached_child(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zembrook
