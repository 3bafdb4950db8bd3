#pragma once
// Small pieces around a director turn: the launch values a turn was sent with,
// the cancellation check, and the error line of a failed main-scene change.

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

void print_set_main_scene_failure(std::string_view error);

// Prints "set_main_scene_failed:" and the error on standard error when the
// result is an error; passes the result on unchanged.
template <class T>
Result<T> log_set_main_scene_failure(Result<T> result) {
    if (!result) print_set_main_scene_failure(result.error());
    return result;
}

}  // namespace zembrook
