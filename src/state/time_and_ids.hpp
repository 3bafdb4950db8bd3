#pragma once
// Stored time stamps and new identifiers of the state store.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zembrook {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// A stored time stamp: RFC 3339 in UTC with the offset "+00:00" and as many
// fractional digits as the instant needs (none, 3, 6 or 9), so that stored
// texts order correctly as text.
std::string rfc3339_utc(SystemTime instant);
std::string now_rfc3339_utc();
SystemTime now_utc();

// A new random UUID version 4 in lower-case hyphenated form.
std::string new_uuid_v4();
// The same, as 32 lower-case hexadecimal digits without hyphens.
std::string new_uuid_v4_simple();

}  // namespace zembrook
