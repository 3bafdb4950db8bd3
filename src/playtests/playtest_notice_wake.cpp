#include "playtests/playtest_notice_wake.hpp"

#include <mutex>

namespace zembrook {

namespace {
// Guards the channel; the wake-up is sent under it so the worker cannot
// remove its channel half way through a send.
std::mutex channel_mutex;
std::function<void()> channel;
}  // namespace

void set_playtest_notice_channel(std::function<void()> wake) {
    std::lock_guard lock(channel_mutex);
    channel = std::move(wake);
}

void wake_playtest_notice_worker() {
    std::lock_guard lock(channel_mutex);
    if (channel) channel();
}

}  // namespace zembrook
