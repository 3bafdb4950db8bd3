#include "compat/app_managed.hpp"

namespace zembrook::compat {
namespace {

// `inner` is `outer` or lies below it.
bool relative_at_or_below(std::string_view inner, std::string_view outer) {
    return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

}  // namespace

bool is_app_managed_path(std::string_view relative) {
    for (std::string_view managed : kAppManagedPaths) {
        if (relative_at_or_below(relative, managed)) return true;
        if (managed.size() > relative.size() && relative_at_or_below(managed, relative)) return true;
    }
    return false;
}

}  // namespace zembrook::compat
