#pragma once
// Texts from outside (a deep link of the program's own scheme, a command
// argument a page fills in) reduced to a small known form before use. Pure.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::chats {

// An open-project link's code: ASCII letters lower-cased, then kept only
// when it is 2 to 32 of "-", "0"-"9", "a"-"z". A refused code never
// refuses the link.
std::optional<std::string> normalize_open_project_code(std::optional<std::string_view> code);

// 1 to 64 ASCII letters, digits, "-" or "_", unchanged; else
// "next_session_chat_invalid".
Result<std::string> check_next_session_chat_id(std::string_view chat_id);

// Trimmed, then its first 500 characters; none when that is empty.
std::optional<std::string> clip_next_session_step(std::string_view step);

// One of "key", "dock", "home", "toast", "notice", "game_bar",
// "build_ready", compared exactly; none otherwise.
std::optional<std::string_view> started_by_word(std::optional<std::string_view> started_by);

// "zembrook://session?chat=<id>" and, when the clipped step is not empty,
// "&step=<step>", both form-encoded.
std::string next_session_link(std::string_view chat_id, std::string_view step);

}  // namespace zembrook::chats
