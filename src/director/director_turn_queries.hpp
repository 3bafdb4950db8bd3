#pragma once
// Which chats have a director turn running, read from the turn rows.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// Chats with a turn that is pending or being cancelled and has its user message.
Result<std::vector<std::string>> list_live_turn_chat_ids(sql::Connection& db);

// The other chats whose live build turns run in the same project folder as
// this chat's (by filesystem identity), oldest turn first: the turns this
// chat's build must wait for.
Result<std::vector<std::string>> list_build_turn_waits(sql::Connection& db, std::string_view chat_id);

}  // namespace zembrook
