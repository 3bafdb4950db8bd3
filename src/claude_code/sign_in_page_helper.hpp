#pragma once
// The early mode in which the program stands in for a browser: the agent the
// program starts for its sign-in "opens" the sign-in page by starting this
// executable with the address, and the address is handed to the running
// program through the page file named by ZEMBROOK_CLAUDE_CODE_SIGN_IN_PAGE.

#include <filesystem>
#include <span>
#include <string>

#include "base/early_mode.hpp"

namespace zembrook {

inline constexpr const char* kSignInPageVariable = "ZEMBROOK_CLAUDE_CODE_SIGN_IN_PAGE";

// Not handled when the variable is unset. Otherwise writes argument 1 to the
// page file through its "part" sibling (created exclusively) and exits 0, or
// exits 1 without an address or when writing fails. Prints nothing.
EarlyModeResult run_sign_in_page_helper(std::span<const std::string> args);

// The page path with its extension replaced by "part" (added when it has none).
std::filesystem::path sign_in_page_part_path(const std::filesystem::path& page);

}  // namespace zembrook
