#pragma once
// The engine a Godot job runs, as the runner receives it: an executable path
// and the file identity recorded when the engine was verified, plus an
// optional deeper re-check. The runner checks the path against the identity
// before it releases the gate, calls `reverify` when given, and afterwards
// proves through /proc/<pid>/exe that the child runs that very file.
//
// Who fills it: `engine_expectation_of` from the pinned engine's record
// (resolve_pinned_godot) or a developer-chosen engine's record, with the
// path and identity they verified and their verify_pinned_godot_identity as
// `reverify`. Tests with an engine of their own fill it from
// read_engine_file_identity.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "runtime/installed_resources.hpp"
#include "runtime/pinned_godot.hpp"

namespace zembrook::process {

struct EngineExpectation {
    std::filesystem::path executable;  // absolute, with no link on the way
    FileIdentity identity;             // as recorded when the engine was verified
    bool developer_chosen = false;     // rewords the exec proof's failures
    std::function<Status()> reverify;  // optional; its error text passes unchanged
};

// Reads the identity of an engine executable and refuses what the runner
// never starts as an engine:
//   "native_godot_executable_path_invalid"      not absolute
//   "native_godot_executable_unavailable:<os>"   missing or unreadable
//   "native_godot_executable_link_refused"      a symbolic link on its path
//   "native_godot_executable_not_regular"       not a regular file
//   "native_godot_executable_not_native"        not an ELF program (a script)
Result<FileIdentity> read_engine_file_identity(const std::filesystem::path& executable);

// The identity of the path now against the recorded one:
// "native_godot_executable_identity_changed" when it differs, or the
// errors above.
Status check_engine_unchanged(const EngineExpectation& engine);

// What a verified engine record hands the runner: its canonical path, the
// identity proved for that file, its re-check, and whether the person chose
// it (a developer engine).
EngineExpectation engine_expectation_of(const VerifiedGodot& godot);

// Identity facts of one stat record.
FileIdentity file_identity_of(const struct ::stat& st);

}  // namespace zembrook::process
