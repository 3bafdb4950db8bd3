#pragma once
// The preview's children as the play runtime keeps them: the game window's
// child, the second window's and any further ones, each slot with its lock.
// Least form: the play runtime does not start preview processes in this
// build yet, so the slots stay empty; the exit sequence already hands what
// a failed stop would leave in them to the reaping queue.

#include "process/child_slots.hpp"

namespace zembrook::play {

process::PreviewChildSlots& preview_child_slots();

}  // namespace zembrook::play
