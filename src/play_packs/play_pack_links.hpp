#pragma once
// Links that name a play pack: the play page of a pack ("zembrook://play/<id>"
// or "https://<host>/play/<id>") and a hosted playtest of one
// ("zembrook://playtests/<id>?from=<label>"), and what a playtest link does.
//
// Least form: the play-pack client is not built yet, so the pack id check is
// the shape the service gives ids (1 to 64 ASCII letters, digits, "-" and
// "_"), and a playtest link opens nothing: it only says so on standard error.

#include <optional>
#include <string>
#include <string_view>

#include "ipc/app_handle.hpp"

namespace zembrook::play_packs {

bool is_play_pack_id(std::string_view id);

// The pack id of a play link, or nothing.
std::optional<std::string> parse_play_pack_link(std::string_view link);

struct PlaytestLink {
    std::string pack_id;
    std::optional<std::string> from;  // the query's `from`
};
std::optional<PlaytestLink> parse_playtest_link(std::string_view link);

// The body of the thread "playtest-open". Before AppState exists it logs
// "playtest: link_open_before_startup pack=<id>"; after, until hosted
// playtests are built, "playtest: link_open_unavailable pack=<id>".
void open_playtest_from_link(ipc::AppHandle& app, const std::string& pack_id);

}  // namespace zembrook::play_packs
