#pragma once
// A stop check: long operations of the layer run it between units of work
// and end with its text, unchanged, when it fails. An empty check never
// stops; the release export passes one bound to its supervisor and job.

#include <functional>

#include "base/result.hpp"

namespace zembrook {

using StopCheck = std::function<Status()>;

inline Status run_stop_check(const StopCheck& check) { return check ? check() : Status{}; }

}  // namespace zembrook
