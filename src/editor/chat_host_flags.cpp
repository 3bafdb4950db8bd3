#include "editor/chat_host_flags.hpp"

#include <atomic>

namespace zembrook {

namespace {
std::atomic<bool> flag{false};
}

void set_window_shows_chat(bool shows) { flag.store(shows); }

bool window_shows_chat() { return flag.load(); }

std::atomic<std::uint64_t>& chat_move_counter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

std::atomic<bool>& chat_move_asked() {
    static std::atomic<bool> asked{false};
    return asked;
}

}  // namespace zembrook
