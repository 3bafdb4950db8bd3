#pragma once
// The wake-up channel of the playtest notice worker: the worker installs it
// while it runs; anyone may wake it. Waking without a worker does nothing.

#include <functional>

namespace zembrook {

// Installs (or, with an empty function, removes) the worker's channel.
void set_playtest_notice_channel(std::function<void()> wake);
void wake_playtest_notice_worker();

}  // namespace zembrook
