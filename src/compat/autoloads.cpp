#include "compat/autoloads.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <utility>

#include "base/utf8.hpp"

namespace zembrook::compat {
namespace {

constexpr std::string_view kAutoloadCategory = "autoload";
constexpr std::string_view kAutoloadResPrefix = "res://";

struct MissingReason {
    std::string_view summary;
    std::string_view per_entry;  // empty: no skip lines
};
// Keyed by code, so the groups come out in code order.
const std::map<std::string_view, MissingReason> kMissingReasons = {
    {"gdignored",
     {"One or more autoload targets are inside a folder a .gdignore hides from Godot, so they would not load even "
      "once written",
      "the file is not in the project, and a .gdignore hides its folder from Godot"}},
    {"case_mismatch",
     {"One or more autoload targets name a file the project has under a different capitalisation",
      "the project has that file under other capitalisation"}},
    {"separator_mismatch",
     {"One or more autoload targets name a file the project has, spelled with different capitalisation and word "
      "separators",
      "the project has that file spelled with other capitalisation and word separators"}},
    {"name_elsewhere",
     {"One or more autoload targets name a file the project has in a different folder",
      "the project has a file of that name in another folder"}},
    {"absent",
     {"One or more autoloads reference files that are nowhere in the project, so they were registered before they "
      "were written",
      "the file is not in the project"}},
    {"empty_value", {"One or more autoloads are registered with no target at all", "it is registered with no path"}},
    {"uid_unresolved",
     {"One or more autoloads name a uid:// that no file in the project declares",
      "no file in the project declares that uid"}},
    {"not_res", {"One or more autoload targets are not res:// project paths, which Godot cannot resolve", ""}},
};

struct Entry {
    std::string name;
    std::string target;
};

std::string_view last_part(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ASCII case folded, and blank, "-" and "_" left out.
std::string loose(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '_') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string_view missing_reason(std::string_view rel, const ProjectFileIndex& index,
                                const std::vector<std::string>& prefixes) {
    for (const auto& prefix : prefixes) {
        if (rel.starts_with(prefix)) return "gdignored";
    }
    const std::string lower = ascii_lower(rel);
    for (const auto& path : index) {
        if (path.size() == rel.size() && ascii_lower(path) == lower) return "case_mismatch";
    }
    const std::string loose_rel = loose(rel);
    for (const auto& path : index) {
        if (loose(path) == loose_rel) return "separator_mismatch";
    }
    const std::string loose_name = loose(last_part(rel));
    for (const auto& path : index) {
        if (loose(last_part(path)) == loose_name) return "name_elsewhere";
    }
    return "absent";
}

std::string_view autoload_target(std::string_view value) {
    std::string_view target = trim_whitespace(value);
    while (!target.empty() && target.front() == '"') target.remove_prefix(1);
    while (!target.empty() && target.back() == '"') target.remove_suffix(1);
    while (!target.empty() && target.front() == '*') target.remove_prefix(1);
    return target;
}

bool is_app_runtime_row(std::string_view name, std::string_view rel) {
    for (const auto& row : kAppRuntimeAutoloads) {
        if (row.name == name && row.target == rel) return true;
    }
    return false;
}

std::string joined_entries(const std::vector<Entry>& entries) {
    std::vector<std::string> parts;
    for (const auto& entry : entries) parts.push_back(fmt::format("{} -> {}", entry.name, entry.target));
    return fmt::format("{}", fmt::join(parts, ", "));
}

}  // namespace

std::vector<std::string> gdignored_prefixes(const ProjectFileIndex& index) {
    constexpr std::string_view kMarker = "/.gdignore";
    std::vector<std::string> prefixes;
    for (const auto& path : index) {
        // "a/foo.gdignore" is an ordinary file; taking it would hide "a/foobar/".
        if (path.size() > kMarker.size() && path.ends_with(kMarker)) {
            prefixes.push_back(path.substr(0, path.size() - kMarker.size() + 1));
        }
    }
    return prefixes;
}

std::string autoload_row_text(std::string_view name, std::string_view target, const ProjectFileIndex& index) {
    const std::string_view rest = target.starts_with(kAutoloadResPrefix) ? target.substr(kAutoloadResPrefix.size()) : std::string_view();
    const std::string_view unprefixed = target.starts_with(kAutoloadResPrefix) ? target.substr(kAutoloadResPrefix.size()) : target;
    std::string_view owner = "other";
    for (const auto& row : kAppRuntimeAutoloads) {
        if (row.name == name || row.target == unprefixed) owner = "app";
    }

    const std::size_t slash = rest.find('/');
    const std::string_view first = rest.substr(0, slash);
    std::string_view root = "other";
    for (std::string_view known : {"addons", "scenes", "scripts", "singletons", "stage_generated"}) {
        if (first == known) root = known;
    }

    const std::size_t last_slash = rest.rfind('/');
    // The folder with its trailing "/", or "" for the root.
    const std::string folder(last_slash == std::string_view::npos ? std::string_view() : rest.substr(0, last_slash + 1));
    std::string_view parent = "present";
    if (!folder.empty()) {
        auto it = index.lower_bound(folder);
        if (it == index.end() || !it->starts_with(folder)) parent = "absent";
    }

    const std::string_view file = last_part(rest);
    const std::size_t dot = file.find('.');
    std::string_view sibling = "none";
    if (dot != std::string_view::npos && dot != 0) {
        const std::string_view stem = file.substr(0, dot);
        for (auto it = index.lower_bound(folder); it != index.end() && it->starts_with(folder); ++it) {
            std::string_view other = std::string_view(*it).substr(folder.size());
            if (*it == rest || other.find('/') != std::string_view::npos) continue;
            if (other.starts_with(stem)) {
                sibling = "stem_match";
                break;
            }
        }
    }
    return fmt::format("owner={} root={} parent={} sibling={}", owner, root, parent, sibling);
}

void check_autoloads(const GodotConfig& config, const ProjectFileIndex& index, const AutoloadServices& services,
                     Findings& findings) {
    const GodotConfigSection* autoload = config.section("autoload");
    if (autoload == nullptr || autoload->empty()) return;
    const std::vector<std::string> prefixes = gdignored_prefixes(index);

    std::vector<std::string> app_runtime, present, outside;
    std::map<std::string_view, std::vector<Entry>> problems;
    for (const auto& [name, value] : *autoload) {
        std::string target(autoload_target(value));
        if (target.starts_with("uid://") && services.resolve_uid) {
            if (auto path = services.resolve_uid(target)) target = *path;
        }
        std::string_view reason;
        if (target.starts_with(kAutoloadResPrefix) && target.size() > kAutoloadResPrefix.size()) {
            const std::string_view rel = std::string_view(target).substr(kAutoloadResPrefix.size());
            if (index.contains(rel)) {
                present.push_back(name);
                continue;
            }
            ProjectEntryLocation where = services.locate_entry ? services.locate_entry(rel) : ProjectEntryLocation{};
            if (where.place == ProjectEntryPlace::present) {
                present.push_back(name);
                continue;
            }
            if (where.place == ProjectEntryPlace::outside) {
                outside.push_back(fmt::format("{} -> {} ({})", name, target, where.outside_path));
                continue;
            }
            if (is_app_runtime_row(name, rel)) {
                app_runtime.push_back(name);
                continue;
            }
            reason = missing_reason(rel, index, prefixes);
        } else if (target.empty() || target == kAutoloadResPrefix) {
            reason = "empty_value";
        } else {
            reason = target.starts_with("uid://") ? "uid_unresolved" : "not_res";
        }
        problems[reason].push_back(Entry{name, target});
    }

    if (!app_runtime.empty()) {
        findings.push_back(supported_finding(
            "autoloads.app_runtime_restaged", kAutoloadCategory, "Zembrook runtime restaged on launch",
            fmt::format("Zembrook's own autoloads are rewritten before the game starts: {}.", fmt::join(app_runtime, ", "))));
    }
    if (!present.empty()) {
        findings.push_back(supported_finding(
            "autoloads", kAutoloadCategory, "Autoloads present",
            fmt::format("Ordinary creator autoloads with resolvable targets: {}.", fmt::join(present, ", "))));
    }
    if (!outside.empty()) {
        findings.push_back(advisory_finding(
            "autoloads.outside_project", kAutoloadCategory, "Autoload outside the project",
            fmt::format("These autoloads are junctions or symbolic links to files outside the project's folder. Godot "
                        "follows the links and loads them; a copy of the project's folder alone leaves them behind: "
                        "{}.",
                        fmt::join(outside, ", "))));
    }
    for (const auto& [code, entries] : problems) {
        const MissingReason& reason = kMissingReasons.at(code);
        CompatibilityFinding finding =
            advisory_finding(fmt::format("autoloads.missing_target.{}", code), kAutoloadCategory, "Autoload target missing",
                             fmt::format("{}: {}.", reason.summary, joined_entries(entries)));
        std::vector<std::string> rows;
        for (const auto& entry : entries) {
            rows.push_back(autoload_row_text(entry.name, entry.target, index));
            if (reason.per_entry.empty()) continue;
            finding.skipLines.push_back(
                entry.target.empty()
                    ? fmt::format("Godot skips the autoload {}: {}.", entry.name, reason.per_entry)
                    : fmt::format("Godot skips the autoload {} ({}): {}.", entry.name, entry.target, reason.per_entry));
        }
        finding.rowSafeDetail = fmt::format("{}", fmt::join(rows, " "));
        findings.push_back(std::move(finding));
    }
}

}  // namespace zembrook::compat
