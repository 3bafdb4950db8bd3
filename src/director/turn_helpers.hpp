#pragma once
// Small pieces around a director turn: the launch values a turn was sent with,
// and the cancellation check.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook {

// The `launch` value of `send_director_message`, kept by operation id while
// the turn runs; storing again replaces it.
void store_turn_launch(std::string operation_id, codec::Json launch);
// Removes the entry and gives it back; none when nothing is stored.
std::optional<codec::Json> take_turn_launch(std::string_view operation_id);
// A copy of the entry, for the turn engine while the turn runs.
std::optional<codec::Json> peek_turn_launch(std::string_view operation_id);

// "local_director_cancelled" when a turn is given and its cancel flag is set.
Status turn_cancel_check(const std::atomic<bool>* cancel_flag);

}  // namespace zembrook
