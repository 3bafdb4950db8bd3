#pragma once
// Whether the app's own window shows the chat right now: the page says so, and
// moving the chat between the window and the editor's dock reads it.

namespace zembrook {

void set_window_shows_chat(bool shows);
bool window_shows_chat();

}  // namespace zembrook
