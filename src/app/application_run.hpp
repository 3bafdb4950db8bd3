#pragma once

namespace zembrook {

// The application run: everything after the early command-line modes.
// Never returns; the process ends from inside it.
[[noreturn]] void run_application(int argc, char** argv);

}  // namespace zembrook
