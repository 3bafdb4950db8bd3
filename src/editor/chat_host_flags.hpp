#pragma once
// Whether the app's own window shows the chat right now, as the page says
// through `note_window_shows_chat` (false at start). Nothing reads it yet:
// moving the chat between the window and the editor's dock, which the
// editor area will build with the hosted editor, will.

#include <atomic>
#include <cstdint>

namespace zembrook {

void set_window_shows_chat(bool shows);
bool window_shows_chat();

// Counts every move of the chat between the main window and the hosted
// editor's dock; the editor host increments it. Nothing moves the chat yet.
std::atomic<std::uint64_t>& chat_move_counter();

// Set while the page has been asked whether the chat should move to the
// dock; the chat-move wait clears it when the question lapses.
std::atomic<bool>& chat_move_asked();

}  // namespace zembrook
