#pragma once
// Recognises the texts with which Claude Code says the person's Claude
// account may not use it. Pure apart from remembering the last class found
// for the process; the rest of the Claude Code integration is not built yet.

#include <optional>
#include <string_view>

namespace zembrook::director {

enum class ClaudeRefusal : int {
    plan_not_included = 0,     // "does not have access to claude code", "max or pro is required"
    region_not_supported = 1,  // "unavailable in region", "not available in your country"
    org_not_allowed = 2,       // "has disabled claude subscription access", "claude code access has not been granted"
};

// The class of a refusal text (compared lower-cased), or none. A class found
// is also kept as the process's latest Claude Code access refusal.
std::optional<ClaudeRefusal> classify_claude_refusal(std::string_view text);

// The latest class kept by `classify_claude_refusal`.
std::optional<ClaudeRefusal> last_claude_refusal();

}  // namespace zembrook::director
