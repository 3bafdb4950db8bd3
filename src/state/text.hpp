#pragma once
// Text helpers of the state store: white space, UTF-8, stored time stamps and
// identifiers.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zembrook {

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);
bool is_valid_utf8(std::string_view text);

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
// True only for the lower-case hyphenated form of a version-4 UUID.
bool is_canonical_uuid_v4(std::string_view text);

}  // namespace zembrook
