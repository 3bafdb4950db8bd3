#pragma once
// Process-wide flags of the way out.

#include <atomic>

namespace zembrook::lifecycle {

// Set just before the program asks the shell to exit because the person
// chose to quit (the quit command, a "Quit" answer to the close question);
// while set, closing the main window is never questioned.
std::atomic<bool>& quitting_during_turn();

}  // namespace zembrook::lifecycle
