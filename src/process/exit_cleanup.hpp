#pragma once
// At application exit: no supervised child may outlive the program, and the
// exit must not hang on one. The runners of live children keep watching
// them; this signals their groups and waits a bounded time for the runners
// to settle them, then settles what their owners gave up.

#include "base/result.hpp"

namespace zembrook::process {

// TERM to every live child's group, up to 5 s for the live set to empty,
// KILL to what is left, up to 3 s more. A group is signalled only when its
// leader's start identity was recorded by its runner and is still the
// process under that id, so a reused id is never signalled.
// Error: "native_bounded_app_exit_cleanup_unproven:[ids]".
Status bounded_app_exit_cleanup();

// Stops the group of every child in the reaping queue and collects its
// readers (label "native_retained"); what cannot be settled stays queued.
// Errors: the termination and collection texts met, joined by ";".
Status sweep_child_reaping_queue();

}  // namespace zembrook::process
