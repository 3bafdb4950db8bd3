#pragma once
// Whether the hosted editor and games must use Godot's compatibility
// renderer because the program runs on ChromeOS without a hardware Vulkan
// device.
//
// What it does today: the Vulkan device probe this decision stands on is
// not built, so no fallback is ever decided and the answer is always false
// (nothing is reported either). Callers already ask here, so the probe can
// land without touching them.

namespace zembrook::compat {

bool decide_chromeos_renderer_fallback();

}  // namespace zembrook::compat
