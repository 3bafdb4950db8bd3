#pragma once
// The readers a launch plan's fields go through: texts with their white
// space collapsed and their length checked, and the sources a step cites.
//
// Least form: growth and marketing has no plans, research or posts yet;
// these are only the field readers the launch plan's step reader uses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::growth {

// One source a plan step cites: a label, and a web address when it has one.
struct LaunchPlanSource {
    std::string label;
    std::optional<std::string> url;
    friend bool operator==(const LaunchPlanSource&, const LaunchPlanSource&) = default;
};

// A text field, white space collapsed. Absent, null, a value that is not
// a text and a text blank after collapsing all count as missing: nothing,
// or "bad_request: <field> is required." when required. Longer than
// `max_chars` characters: "bad_request: <field> is longer than <max>
// characters.".
Result<std::optional<std::string>> read_text_field(const codec::Json* value, std::string_view field,
                                                   std::size_t max_chars, bool required);

// An object with a text `label` (collapsed, cut to 160 characters, not
// blank); `url` is kept, trimmed, only when it is an http(s) address
// without white space. Anything else gives nothing.
std::optional<LaunchPlanSource> read_plan_source(const codec::Json& value);

}  // namespace zembrook::growth
