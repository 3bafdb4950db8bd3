#pragma once
// Which process a process id named: the id alone is reused, so records that
// name a process keep its start too. The token is the boot's id and the
// process's start time in clock ticks since that boot, both as the kernel
// reports them, so two processes that ever held the same id have different
// tokens.

#include <string>

namespace zembrook {

// "<boot id>:<start ticks>" of the process, or "" when it cannot be read
// (no such process, no /proc).
std::string process_start_token(int pid);

// This process's token, read once.
const std::string& own_process_start_token();

}  // namespace zembrook
