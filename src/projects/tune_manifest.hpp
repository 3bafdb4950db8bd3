#pragma once
// A game's tune manifest, ".zembrook/tune.json", as text for the page.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zembrook::projects {

inline constexpr std::uint64_t kTuneManifestLimit = 262'144;

// Nothing when the chat's game has no manifest. Errors: the database's,
// "tune_manifest_chat_missing: The chat is gone.", the project file layer's,
// "tune_manifest_unreadable: .zembrook/tune.json is not text.".
Result<std::optional<std::string>> read_tune_manifest(const std::filesystem::path& db_path, const std::string& chat_id);

}  // namespace zembrook::projects
