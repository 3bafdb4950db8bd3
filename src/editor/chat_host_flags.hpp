#pragma once
// Whether the app's own window shows the chat right now, as the page says
// through `note_window_shows_chat` (false at start). Nothing reads it yet:
// moving the chat between the window and the editor's dock, which the
// editor area will build with the hosted editor, will.

namespace zembrook {

void set_window_shows_chat(bool shows);
bool window_shows_chat();

}  // namespace zembrook
