#pragma once
// Asks the running sign-in status poll to check again at once instead of
// waiting out its interval. The poll takes the nudge (reads and clears it)
// between its short waits; a nudge made while no poll runs waits for the next.

namespace zembrook {

void nudge_sign_in_poll_now();
// Reads and clears the nudge.
bool take_sign_in_poll_nudge();

}  // namespace zembrook
