#pragma once
// A `/bin/sh -c` child started through the program's own spawner, output
// discarded: the process tests' stand-in for an editor, a game or a job.
// Header-only, so only the tests that link the process area pull it in.

#include <string>

#include "process/spawned_child.hpp"

namespace zembrook::test {

inline process::StartedChild start_shell(const std::string& script) {
    process::SpawnRequest request;
    request.program = "/bin/sh";
    request.argv = {"/bin/sh", "-c", script};
    request.output = process::SpawnRequest::Output::discard;
    return process::spawn_child(request).value();
}

}  // namespace zembrook::test
