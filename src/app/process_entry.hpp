#pragma once

namespace zembrook {

// The body of the process entry: tries the early command-line modes in order
// and ends the process with the status of the first that claims the call;
// when none does, runs the application. Never returns.
[[noreturn]] void run_early_modes(int argc, char** argv);

}  // namespace zembrook
