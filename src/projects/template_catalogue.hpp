#pragma once
// The cloud service's template catalogue, fetched for the New project
// dialog: the reply is handed on as the service wrote it, with one member
// added to each entry that names a thumbnail (`thumbnailUrl`, the service's
// base address followed by the entry's `thumbnailPath`). The program reads no
// other member; the page checks the entries it shows.

#include <cstddef>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::projects {

// The largest reply read; a longer one is "templates_unreadable".
inline constexpr std::size_t kCatalogueReplyLimit = 4u << 20;

// GET "<base>/v1/templates" without credentials, 20 s at most. Errors: the
// base address's ("account_server_url_invalid"),
// "templates_unreachable: <reason>" (no client),
// "templates_unreachable: Could not reach Zembrook (<reason>).",
// "templates_unreadable: The template list did not read (<reason>)." (not
// JSON, or too long), and for a status outside 200-299
// "<error>: <message>" from the reply, each defaulting to "templates_failed"
// and "The template list did not load.".
Result<codec::Json> fetch_template_catalogue();

}  // namespace zembrook::projects
