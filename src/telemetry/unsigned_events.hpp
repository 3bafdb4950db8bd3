#pragma once
// The product events the page may report without a signature of the
// program: the fixed catalogue of their names, and the rebuilding of their
// properties before they are kept. Names are matched exactly (byte for
// byte); a name outside the catalogue is never tracked. Per name, the
// properties are filtered by an allowlist of keys and value kinds, cleared,
// rebuilt by the failure rule, or passed on unchanged.
//
// Least forms today:
// - The 38 names that have rules of their own keep no properties at all
//   (an empty object): dropping is the safe side until those rules exist.
// - The failure rule's base is `error_event_properties` of the `reason`
//   text (its code before the first ":" and the rest as a scrubbed
//   one-line `detail`), not yet the telemetry area's full reason scrub.
//
// Pure functions of their input, apart from the first-conversation mark.

#include <optional>
#include <string>
#include <string_view>

#include "codec/json.hpp"

namespace zembrook {

// The name is in the catalogue (17 to 39 bytes, looked up without allocating).
bool is_unsigned_desktop_event(std::string_view name);

// The name is one of the 16 Claude Code lifecycle events.
bool is_claude_code_event(std::string_view name);

// The properties as they may be kept for that name. Never fails: a property
// that does not pass is dropped, never the event.
codec::Json normalize_unsigned_event_properties(std::string_view name, codec::Json properties);

// A text of 1 to 40 bytes: a to z first, then a to z, 0 to 9, "_" or "-".
std::optional<std::string> as_identifier_text(const codec::Json& value);
// A text of 1 to 96 bytes: a to z first, then a to z, 0 to 9, "_" or ".".
std::optional<std::string> as_dotted_identifier_text(const codec::Json& value);

// The process-wide mark that the first conversation was shown: only ever
// set, read by the launch's outcome record.
void mark_first_conversation_shown();
bool first_conversation_shown();

}  // namespace zembrook
