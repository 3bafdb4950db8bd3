#pragma once
// Whether the page has just come back from playing the game, as the page
// says through `note_after_play` (false at start). Nothing reads it yet: the
// quit guard that asks before closing the app while a director turn runs
// will, and it comes with the turn engine of the director area.

namespace zembrook {

void set_after_play(bool on);
bool after_play();

}  // namespace zembrook
