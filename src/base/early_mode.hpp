#pragma once
// The answer of an early command-line mode: whether it claimed the call and,
// if so, the status the process exits with.

namespace zembrook {

struct EarlyModeResult {
    bool handled = false;
    int exit_status = 0;  // meaningful only when handled

    static EarlyModeResult not_handled() { return {}; }
    static EarlyModeResult exit_with(int status) { return {true, status}; }
};

}  // namespace zembrook
