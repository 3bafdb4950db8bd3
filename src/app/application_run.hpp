#pragma once

namespace zembrook::embedded {
struct AppContext;
}

namespace zembrook {

// The application run: everything after the early command-line modes.
// Never returns; the process ends from inside it.
[[noreturn]] void run_application(int argc, char** argv);

namespace app {

// Raises the soft limit on open files to the hard limit; failures are silent.
void raise_open_files_limit();

// Builds the application context on a thread of its own with an 8 MiB
// stack and waits for it. A thread that cannot start, or a build that
// throws, ends the process with status 101 after one line on standard error.
embedded::AppContext build_context_on_large_stack();

}  // namespace app
}  // namespace zembrook
