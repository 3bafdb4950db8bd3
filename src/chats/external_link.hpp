#pragma once
// Which web addresses the program hands to the person's browser: absolute
// https addresses with a host and without a user name or password. The
// address is parsed and written back as the WHATWG URL Standard does for a
// special scheme (scheme and host in lower case, international host names
// to their ASCII form through libidn2, the default port dropped, an empty
// path as "/", dot segments resolved, percent-encoding applied), so the
// browser gets exactly the address the checks saw.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::chats {

// The normalised address, or one of "external_link_refused:unparseable",
// "external_link_refused:scheme", "external_link_refused:host",
// "external_link_refused:credentials". Pure.
Result<std::string> check_external_link(std::string_view text);

}  // namespace zembrook::chats
