#pragma once
// The wake-up channel of the playtest notice worker: the worker installs it
// while it runs; anyone may wake it. Waking without a worker does nothing,
// and no worker runs in this build: the notice worker comes with hosted
// playtests (start_playtest_notices starts none yet), so today
// `wake_playtest_notices` changes nothing.

#include <functional>

namespace zembrook {

// Installs (or, with an empty function, removes) the worker's channel.
void set_playtest_notice_channel(std::function<void()> wake);
void wake_playtest_notice_worker();

}  // namespace zembrook
