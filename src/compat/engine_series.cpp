#include "compat/engine_series.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>


namespace zembrook::compat {
namespace {

constexpr std::string_view kEngineCategory = "engine";

std::string joined(const std::set<std::string>& members) {
    return fmt::format("{}", fmt::join(members, ", "));
}

}  // namespace

ProjectEngineVersion default_project_engine_version() {
    return ProjectEngineVersion{"4.7", "4.7.2", 4, 7, 2, false};
}

void check_engine_series(const GodotConfig& config, Findings& findings, const ProjectEngineVersion& engine) {
    if (auto raw = config.top.find("config_version"); raw != config.top.end() && !parse_config_version(raw->second)) {
        findings.push_back(advisory_finding(
            "engine.config_version_unreadable", kEngineCategory, "Unreadable project format",
            "project.godot's config_version is not a number; it is read as 5, the format Godot 4 writes."));
    }
    const std::int64_t v = project_config_version(config);
    if (engine.major == 3) {
        if (v == 4) {
            findings.push_back(supported_finding(
                "engine.series", kEngineCategory, "Matching engine series",
                fmt::format("Project is a Godot 3 project, which Godot {} plays.", engine.version)));
        } else {
            findings.push_back(blocking_finding(
                "engine.series", kEngineCategory, "Unsupported engine series",
                fmt::format("project.godot config_version={} is a Godot 4 project; Godot {} cannot run it.", v,
                            engine.version)));
        }
        return;
    }
    if (v < 5) {
        findings.push_back(blocking_finding(
            "engine.config_version", kEngineCategory, "Unsupported project format",
            fmt::format("project.godot config_version={} predates Godot 4; Godot {} cannot run it.", v, engine.version)));
        return;
    }
    if (v > 5) {
        findings.push_back(blocking_finding(
            "engine.config_version_future", kEngineCategory, "Unknown future project format",
            fmt::format("project.godot config_version={} is newer than the format Godot {} (config_version 5) can "
                        "open; it is not auto-supported.",
                        v, engine.version)));
        return;
    }
    const std::set<std::string> declared = declared_engine_series(config);
    const std::optional<std::string> newest = newest_engine_series(declared);
    if (declared.size() > 1) {
        findings.push_back(advisory_finding(
            "engine.series_contradictory", kEngineCategory, "Several engine series",
            fmt::format("project.godot's config/features names Godot {}; it is read as Godot {}, the newest.",
                        joined(declared), *newest)));
    }
    if (newest) {
        // Without a chosen engine the built-in one plays both recent series.
        if (*newest == engine.series || (!engine.detected && (*newest == "4.6" || *newest == "4.7"))) {
            findings.push_back(supported_finding(
                "engine.series", kEngineCategory, "Matching engine series",
                fmt::format("Project targets Godot {}, which Godot {} plays.", *newest, engine.version)));
        } else if (!newest->starts_with("4.")) {
            findings.push_back(blocking_finding(
                "engine.series", kEngineCategory, "Unsupported engine series",
                fmt::format("Project targets Godot {}; Godot {} cannot run it.", *newest, engine.version)));
        } else {
            findings.push_back(inspect_only_finding(
                "engine.series", kEngineCategory, "Another Godot version",
                fmt::format("config/features declares Godot {}; Zembrook runs games on Godot {}.", *newest,
                            engine.version)));
        }
        return;
    }
    findings.push_back(advisory_finding(
        "engine.series_unknown", kEngineCategory, "Undeclared engine series",
        fmt::format("project.godot declares no engine feature series, so which 4.x it targets is unrecorded; it "
                    "runs on Godot {}.",
                    engine.version)));
}

}  // namespace zembrook::compat
