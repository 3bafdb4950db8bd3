#pragma once
// The nudge of the sign-in status poll: set by `nudge_sign_in_poll`, taken
// (read and cleared) by the poll between its short waits so that it checks
// again at once. No poll runs in this build: the account area's sign-in,
// which will take the nudge, is not built yet, so today a nudge only waits
// for it.

namespace zembrook {

void nudge_sign_in_poll_now();
// Reads and clears the nudge.
bool take_sign_in_poll_nudge();

}  // namespace zembrook
