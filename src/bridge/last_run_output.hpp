#pragma once
// What the last game run printed: the end of ".zembrook/last-run.log" in the
// project, its end marker ("zembrook-run-end exit=... reason=..."), when the
// run began and whether it still runs.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "bridge/editor_calls.hpp"
#include "codec/json.hpp"

namespace zembrook::bridge {

inline constexpr std::size_t kLastRunTailBytes = 65536;

// The answer object, or "editor_context_no_run" when the log cannot be
// opened or read (no run yet, a link, a pipe, anything but a regular file).
Result<codec::Json> read_last_run_output(const Bridge& bridge, std::string_view project_folder);

// The tail's lines that are not end markers.
std::string collect_run_output_lines(std::string_view tail, bool cut_first_line);

}  // namespace zembrook::bridge
