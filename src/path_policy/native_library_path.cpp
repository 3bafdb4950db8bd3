#include "path_policy/native_library_path.hpp"

#include "base/utf8.hpp"

namespace zembrook {

bool is_native_library_path(std::string_view path) {
    std::size_t first = path.find_first_not_of('/');
    if (first == std::string_view::npos) return false;
    path = path.substr(first, path.find_last_not_of('/') + 1 - first);

    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view component = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component.size() > 9 && component.ends_with(".framework")) return true;
        if (slash == std::string_view::npos) {
            std::string last = ascii_lower(component);
            for (std::string_view suffix : {".dll", ".dylib", ".so", ".wasm"})
                if (last.ends_with(suffix)) return true;
            return false;
        }
        start = slash + 1;
    }
    return false;
}

bool is_gdextension_or_native_path(std::string_view path) {
    std::string lower = ascii_lower(path);
    return lower.ends_with(".gdextension") || lower.ends_with(".uid") || is_native_library_path(lower);
}

}  // namespace zembrook
