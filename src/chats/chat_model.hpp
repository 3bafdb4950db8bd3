#pragma once
// A chat's director model and reasoning effort: the accepted model keys, the
// efforts each takes, and the permission mode a change of agent family
// clears ("full" is only kept within one family).

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "chats/chat_store.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// "claude-code" for keys of the Claude Code agent, "chatgpt" for "chatgpt",
// "other" for everything else, none included.
std::string_view model_family(std::optional<std::string_view> key);

// The trimmed key and effort as they are stored (none: NULL). Errors:
// "chat_model_key_invalid", "chat_model_effort_invalid".
struct ModelChoice {
    std::optional<std::string> key;
    std::optional<std::string> effort;
};
Result<ModelChoice> check_model_choice(std::optional<std::string_view> key, std::optional<std::string_view> effort);

// Stores the choice and answers the chat. Errors: those of the check,
// "chat_model_chat_not_found", the database's.
Result<ChatRecord> update_chat_model(sql::Connection& db, std::string_view chat_id,
                                     std::optional<std::string_view> key, std::optional<std::string_view> effort);

}  // namespace zembrook
