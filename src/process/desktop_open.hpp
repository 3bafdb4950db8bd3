#pragma once
// Handing an address, a file or a folder to the person's desktop: its
// default browser, file manager or program for that kind of file.

#include <string_view>

#include "base/result.hpp"

namespace zembrook {

// Starts "xdg-open" (found through PATH) with `target` as a detached child
// (start_detached_child) and returns once it runs; what it opens, and
// whether that works, is the desktop's business. Fails with the system's
// error text, "No such file or directory (os error 2)" when PATH holds no
// "xdg-open".
Status open_with_desktop(std::string_view target);

}  // namespace zembrook
