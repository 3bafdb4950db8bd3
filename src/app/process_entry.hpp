#pragma once

namespace zembrook {

// The body of the process entry: tries the early command-line modes in order
// and, when none claims the call, runs the application. Never returns.
[[noreturn]] void run_early_modes(int argc, char** argv);

}  // namespace zembrook
