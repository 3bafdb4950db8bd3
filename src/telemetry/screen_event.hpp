#pragma once
// The screen event report: the interface may say which screens and tools a
// person uses, but only as short identifiers, flags and small counts.

#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook {

// The properties recorded for an accepted event: each known metadata key whose
// value passes its rule, the rest dropped. "event_not_screen" for any other name.
Result<codec::Json> screen_event_properties(std::string_view event_name, const codec::Json& metadata);

}  // namespace zembrook
