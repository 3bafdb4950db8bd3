#include "editor/chat_host_flags.hpp"

#include <atomic>

namespace zembrook {

namespace {
std::atomic<bool> flag{false};
}

void set_window_shows_chat(bool shows) { flag.store(shows); }

bool window_shows_chat() { return flag.load(); }

}  // namespace zembrook
