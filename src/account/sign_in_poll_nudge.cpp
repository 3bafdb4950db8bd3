#include "account/sign_in_poll_nudge.hpp"

#include <atomic>

namespace zembrook {

namespace {
std::atomic<bool> nudge{false};
}

void nudge_sign_in_poll_now() { nudge.store(true); }

bool take_sign_in_poll_nudge() { return nudge.exchange(false); }

}  // namespace zembrook
