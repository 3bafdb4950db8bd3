#pragma once
// The properties of the product events that report a failure: a sanitised
// reason code and, where there is one, a one-line detail.

#include <string_view>

#include "codec/json.hpp"

namespace zembrook {

// {"reason": the reason after clean-up} with the members of `extra` merged
// in when it is an object.
codec::Json reason_event_properties(std::string_view reason, const codec::Json& extra = {});

// {"reason": the error's code, "detail": the rest made one line}; no
// "detail" when nothing of it remains.
codec::Json error_event_properties(std::string_view error);

// The refusal of the installed resources: "found=… expected=… unexpected=…
// missing=…" for an inventory mismatch (paths shown only when they are
// plain tokens), otherwise the rest of the text as one line of at most 240
// characters.
codec::Json installed_resource_failure_properties(std::string_view error);

}  // namespace zembrook
