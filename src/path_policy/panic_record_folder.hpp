#pragma once
// The per-user folder in which the last-panic record is kept: set once at
// start-up, read when a panic is recorded.

#include <optional>
#include <string>
#include <string_view>

namespace zembrook {

// Stores $XDG_DATA_HOME (else $HOME/.local/share) joined with the
// application identifier, taking only absolute values. The first value
// stored stays.
void init_panic_record_folder(std::string_view application_identifier);

std::optional<std::string> panic_record_folder();

}  // namespace zembrook
