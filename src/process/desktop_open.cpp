#include "process/desktop_open.hpp"

#include <cerrno>
#include <string>

#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "process/captured_child.hpp"

namespace zembrook {

Status open_with_desktop(std::string_view target) {
    auto opener = find_in_path("xdg-open");
    if (!opener) return fail(os_error_text(ENOENT));
    return start_detached_child(*opener, {"xdg-open", std::string(target)});
}

}  // namespace zembrook
