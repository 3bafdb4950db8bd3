#pragma once
// How far this computer's clock is from the cloud service's, in whole seconds
// (local minus service, truncated toward zero), measured from the Date header
// of the service's most recent reply that carried a readable one.
//
// Nothing notes a reply yet: the account's service client, which will pass
// each reply's Date header to `note_server_clock`, is not in this build. So
// far the offset stays unknown for the whole run, and the clock check
// (`clock_status`) can only answer that the clock is not wrong.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrook {

// Unknown until the first readable Date header.
std::optional<std::int64_t> server_clock_offset();
void set_server_clock_offset(std::optional<std::int64_t> seconds);

// Notes the clock of a reply; a header that is absent or not an HTTP date
// ("Sun, 06 Nov 1994 08:49:37 GMT") changes nothing.
void note_server_clock(std::optional<std::string_view> date_header);

// The HTTP date as seconds since the Unix epoch.
std::optional<std::int64_t> parse_http_date(std::string_view text);

}  // namespace zembrook
