#pragma once
// What the page says through `note_after_play`: whether the question on
// closing the window while a turn runs may be asked in the page (true at
// start). The close guard (src/lifecycle/close_during_turn.*) reads it;
// while it is false the guard goes straight to its native path.

namespace zembrook {

void set_after_play(bool on);
bool after_play();

}  // namespace zembrook
