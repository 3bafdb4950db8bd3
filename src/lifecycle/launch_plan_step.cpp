#include "lifecycle/launch_plan_step.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "projects/plan_day.hpp"

namespace zembrook::lifecycle {

namespace {

constexpr std::size_t kFeatureChars = 20;
constexpr std::size_t kTitleChars = 160;
constexpr std::size_t kRequestChars = 2000;
constexpr std::size_t kCostChars = 300;
constexpr std::size_t kExpectChars = 400;

// The refused text as a quoted literal, so a quote inside it cannot end it.
std::string quoted_literal(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

Result<std::string> check_feature(std::string feature, const std::string& field) {
    if (feature == "valve") {
        return std::unexpected(fmt::format(
            "bad_request: {} cannot be valve. Valve's steps are the developer's presses in Steamworks; the app adds "
            "them to the plan and dates them. Leave them out.",
            field));
    }
    if (std::ranges::find(kLaunchPlanFeatures, feature) == std::end(kLaunchPlanFeatures)) {
        return std::unexpected(fmt::format("bad_request: {} is one of {}, not {}.", field,
                                           fmt::join(kLaunchPlanFeatures, ", "), quoted_literal(feature)));
    }
    return feature;
}

}  // namespace

Result<LaunchPlanStep> parse_launch_plan_step(const codec::Json& value, std::size_t position) {
    if (!value.is_object()) return std::unexpected(fmt::format("bad_request: step {} is an object.", position + 1));
    auto field = [position](std::string_view key) { return fmt::format("steps[{}].{}", position, key); };
    auto text = [&](std::string_view key, std::size_t max, bool required) {
        return growth::read_text_field(value.find(key), field(key), max, required);
    };
    // A required field is never missing once read; its text is taken out of
    // the optional here, in one place, rather than through a dereference of
    // a temporary that GCC took for read before it was set.
    auto required_text = [&](std::string_view key, std::size_t max) -> Result<std::string> {
        auto read = TRY(text(key, max, true));
        std::string taken;
        if (read) taken.swap(*read);
        return taken;
    };

    LaunchPlanStep step;
    step.feature = TRY(check_feature(TRY(required_text("feature", kFeatureChars)), field("feature")));
    if (const codec::Json* sources = value.find("sources"); sources && sources->is_array()) {
        for (const codec::Json& element : *sources->as_array()) {
            if (step.sources.size() == kLaunchPlanStepSources) break;
            if (auto source = growth::read_plan_source(element)) step.sources.push_back(std::move(*source));
        }
    }
    if (const codec::Json* id = value.find("id"); id && id->as_string()) {
        std::string_view trimmed = trim_whitespace(*id->as_string());
        if (!trimmed.empty()) step.id = std::string(trimmed);
    }
    step.title = TRY(required_text("title", kTitleChars));
    step.due = TRY(projects::read_date_field(value.find("due"), field("due")));
    step.request = TRY(required_text("request", kRequestChars));
    step.cost = TRY(text("cost", kCostChars, false));
    step.expect = TRY(text("expect", kExpectChars, false));
    return step;
}

}  // namespace zembrook::lifecycle
