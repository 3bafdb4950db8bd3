#pragma once
// Whether a project-relative path names a native binary (a shared library,
// a WebAssembly module or a file inside a macOS framework).
//
// A pure rule, compiled into zembrook_base because the shared path
// utilities there call it (see src/base/CMakeLists.txt).

#include <string_view>

namespace zembrook {

bool is_native_library_path(std::string_view path);

}  // namespace zembrook
