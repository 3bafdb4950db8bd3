#include "compat/chromeos_renderer.hpp"

namespace zembrook::compat {

bool decide_chromeos_renderer_fallback() { return false; }

}  // namespace zembrook::compat
