#pragma once
// The day field of a launch plan ("YYYY-MM-DD").
//
// Least form: launch plans are not stored or read whole yet; this is only
// the day reader the plan's step reader uses.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::projects {

// Absent or null: nothing. A text naming a real calendar day as four, two
// and two digits with hyphens: that text. Anything else: "bad_request:
// <field> is a day as YYYY-MM-DD, not <value>." (a text as it stands, any
// other value as JSON).
Result<std::optional<std::string>> read_date_field(const codec::Json* value, std::string_view field);

}  // namespace zembrook::projects
