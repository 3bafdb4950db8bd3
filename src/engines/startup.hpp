#pragma once
// The folders that start-up gives the engine probe and engine discovery (the
// first value stays). Kept for the engines area, which reads them when it
// probes and finds Godot engines; nothing reads them yet.

#include <filesystem>
#include <optional>

namespace zembrook::engines {

void remember_engine_probe_folder(const std::filesystem::path& folder);
void remember_engine_discovery_folder(const std::filesystem::path& folder);
std::optional<std::filesystem::path> engine_probe_folder();
std::optional<std::filesystem::path> engine_discovery_folder();

}  // namespace zembrook::engines
