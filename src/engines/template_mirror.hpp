#pragma once
// Where the makers mirror export templates, and the fixed texts the template
// locks are checked against.

#include <string_view>

namespace zembrook {

// The makers' bootstrap base address: their API service address followed by
// "/bootstrap/vava662/". Both template locks place their mirrors below it.
inline constexpr std::string_view kBootstrapBaseAddress = "https://api.zembrook.com/bootstrap/vava662/";
// The mirror of official template files.
inline constexpr std::string_view kOfficialTemplatesMirror =
    "https://api.zembrook.com/bootstrap/vava662/export-templates/official/";
// The code host's tarball address of the engine repository, before a commit.
inline constexpr std::string_view kEngineSourceTarballPrefix = "https://codeload.github.com/godotengine/godot/tar.gz/";
// The descriptors of the makers' own template builds, relative to their repository.
inline constexpr std::string_view kWindowsTemplateBuildDescriptor = "build/export-templates/windows-template-build.json";
inline constexpr std::string_view kMacosTemplateBuildDescriptor = "build/export-templates/macos-template-build.json";

}  // namespace zembrook
