#include "play/after_play_flag.hpp"

#include <atomic>

namespace zembrook {

namespace {
std::atomic<bool> flag{true};
}

void set_after_play(bool on) { flag.store(on); }

bool after_play() { return flag.load(); }

}  // namespace zembrook
