#include "director/claude_code/refusal_classifier.hpp"

#include <mutex>
#include <string>

#include "base/utf8.hpp"

namespace zembrook::director {

namespace {

std::mutex g_lock;  // guards g_last
std::optional<ClaudeRefusal> g_last;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::optional<ClaudeRefusal> classify_claude_refusal(std::string_view text) {
    const std::string lower = ascii_lower(text);
    std::optional<ClaudeRefusal> found;
    if (contains(lower, "has disabled claude subscription access") ||
        contains(lower, "claude code access has not been granted"))
        found = ClaudeRefusal::org_not_allowed;
    else if (contains(lower, "unavailable in region") || contains(lower, "not available in your country"))
        found = ClaudeRefusal::region_not_supported;
    else if (contains(lower, "does not have access to claude code") || contains(lower, "max or pro is required"))
        found = ClaudeRefusal::plan_not_included;
    if (found) {
        std::lock_guard guard(g_lock);
        g_last = found;
    }
    return found;
}

std::optional<ClaudeRefusal> last_claude_refusal() {
    std::lock_guard guard(g_lock);
    return g_last;
}

}  // namespace zembrook::director
