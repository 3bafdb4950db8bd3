#pragma once
// Small answers of the director commands that are not the turn reply.

#include <string>

#include "codec/record.hpp"

namespace zembrook {

// The operation's state after a cancel, as the operation journals report it.
// The page accepts only `cancelled` and `completed`.
enum class DirectorCancelState { cancelled, completed, pending };
ZEMBROOK_ENUM(DirectorCancelState,
    {DirectorCancelState::cancelled, "cancelled"},
    {DirectorCancelState::completed, "completed"},
    {DirectorCancelState::pending, "pending"});

// `cancel_director_turn`: the operation the cancel was asked for, and its state.
struct DirectorCancelAnswer {
    std::string operation_id;
    DirectorCancelState state = DirectorCancelState::pending;
};
ZEMBROOK_RECORD(DirectorCancelAnswer, required<&R::operation_id>("operationId"), required<&R::state>("state"));

}  // namespace zembrook
