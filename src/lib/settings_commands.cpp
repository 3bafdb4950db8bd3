// The commands whose work is one job on a blocking thread against the local
// database: settings and the small per-chat flags.

#include "lib/command_families.hpp"

namespace zembrook::lib {

std::span<const CommandEntry> settings_commands() { return {}; }

}  // namespace zembrook::lib
