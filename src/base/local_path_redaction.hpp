#pragma once
// Removal of the user's local file paths from texts that leave the machine
// (product events, diagnostic logs, one-line summaries). Paths become
// "[path]"; Godot resource paths ("res://", "user://") and web addresses stay.
// A policy over the one path scanner (base/path_scan.hpp).

#include <string>
#include <string_view>

namespace zembrook {

// Every line of the text redacted on its own; a carriage return right before
// a line feed is dropped with the line ending.
std::string redact_local_paths(std::string_view text);

// One log line redacted. A path ("/", "file:/", a drive "C:\" or "C:/", a
// UNC "\\" prefix) starts where no path character stands before it. A path
// wrapped in quotes or brackets ends at the closing character, which stays;
// a drive path ends before a character no file name may hold; any other path
// runs to the end of the line, apart from a trailing " (os error N)". A web
// address with a host stays up to white space, a character no address holds
// or its closing quote or bracket, so a path written right after it is still
// found.
std::string redact_local_paths_in_line(std::string_view line);

}  // namespace zembrook
