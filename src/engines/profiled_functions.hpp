#pragma once
// Which script function a profiled entry is, for the run profile's answer:
// the signature "function::line::file" split into its parts.

#include <cstdint>
#include <map>
#include <string>

#include "codec/json.hpp"

namespace zembrook::engines {

// {"function", and with a full signature "line" (number or null) and "file"};
// "function <id>" for an id the table does not hold.
codec::Json describe_profiled_function(const std::map<std::int64_t, std::string>& signatures, std::int64_t id);

}  // namespace zembrook::engines
