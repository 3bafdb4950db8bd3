#pragma once
// One step of a game's launch plan, read and checked. The texts of its
// errors go back to whoever sent the plan, so they name the field exactly
// ("steps[0].title").

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "growth/plan_fields.hpp"

namespace zembrook::lifecycle {

struct LaunchPlanStep {
    std::string feature;
    std::vector<growth::LaunchPlanSource> sources;
    std::optional<std::string> id;
    std::string title;
    std::optional<std::string> due;
    std::string request;
    std::optional<std::string> cost;
    std::optional<std::string> expect;
    friend bool operator==(const LaunchPlanStep&, const LaunchPlanStep&) = default;
};

// The features a step may belong to, in the order refusals list them.
inline constexpr std::string_view kLaunchPlanFeatures[] = {
    "game", "steam", "export", "playtests", "website", "video_studio", "ad_cuts", "social_posts", "ads"};

inline constexpr std::size_t kLaunchPlanStepSources = 6;

// The step at `position` (counted from 0) of the plan's `steps`; the first
// failing check is the answer.
Result<LaunchPlanStep> parse_launch_plan_step(const codec::Json& value, std::size_t position);

}  // namespace zembrook::lifecycle
