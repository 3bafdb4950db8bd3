#pragma once
// Whether a project-relative path names a native binary (a shared library,
// a WebAssembly module or a file inside a macOS framework).

#include <string_view>

namespace zembrook {

bool is_native_library_path(std::string_view path);

// Whether a project path names an extension description, a ".uid" file or
// a native library (compared in ASCII lower case).
bool is_gdextension_or_native_path(std::string_view path);

}  // namespace zembrook
