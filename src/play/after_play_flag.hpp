#pragma once
// Whether the page has just come back from playing the game: the quit guard
// reads it when the person closes the app while a turn runs.

namespace zembrook {

void set_after_play(bool on);
bool after_play();

}  // namespace zembrook
