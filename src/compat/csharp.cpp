#include "compat/csharp.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/utf8.hpp"
#include "compat/app_managed.hpp"
#include "compat/autoloads.hpp"
#include "compat/gdextension.hpp"

namespace zembrook::compat {
namespace {

constexpr std::string_view kDotnetCategory = "dotnet";
constexpr std::string_view kDotnetResPrefix = "res://";

// The file name's extension is "cs" in any case ("a/.cs" has none).
bool has_cs_extension(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && ascii_lower(name.substr(dot + 1)) == "cs";
}

bool under_any(std::string_view path, const std::vector<std::string>& prefixes) {
    for (const auto& prefix : prefixes) {
        if (path.starts_with(prefix)) return true;
    }
    return false;
}

bool is_scanned_file(std::string_view path) {
    return path == "project.godot" || path == "override.cfg" || path.ends_with(".tscn") || path.ends_with(".tres") ||
           path.ends_with(".gd");
}

bool ends_reference(char32_t c) {
    switch (c) {
        case ' ':
        case '"':
        case '\'':
        case ')':
        case ',':
        case ';':
        case ']': return true;
        default: return is_unicode_whitespace(c);
    }
}

}  // namespace

CompatibilityFinding csharp_game_finding(std::string_view reason) {
    return supported_finding("dotnet.csharp", kDotnetCategory, "C# game",
                             fmt::format("{} Play builds the C# project first; the first time, it downloads the .NET "
                                         "SDK once, and Godot's NuGet packages for the game's Godot.",
                                         reason));
}

std::string summarize_paths(const std::vector<std::string>& paths) {
    constexpr std::size_t kShown = 5;
    if (paths.size() <= kShown) return fmt::format("{}", fmt::join(paths, ", "));
    return fmt::format("{} and {} more", fmt::join(paths.begin(), paths.begin() + kShown, ", "), paths.size() - kShown);
}

std::vector<std::string> csharp_script_references(std::string_view text) {
    std::vector<std::string> references;
    std::size_t at = 0;
    while ((at = text.find(kDotnetResPrefix, at)) != std::string_view::npos) {
        std::size_t end = at + kDotnetResPrefix.size();
        while (end < text.size()) {
            std::size_t next = end;
            if (ends_reference(next_char(text, next))) break;
            end = next;
        }
        std::string_view reference = text.substr(at, end - at);
        std::string_view rest = reference.substr(kDotnetResPrefix.size());
        std::size_t dot = rest.rfind('.');
        if (dot != std::string_view::npos && dot != 0 && rest.size() - dot == 3 &&
            ascii_lower(rest.substr(dot + 1)) == "cs") {
            references.emplace_back(reference);
        }
        at = end;
    }
    return references;
}

std::optional<std::string> first_unmanaged_reference(const std::vector<std::string>& references) {
    for (const auto& reference : references) {
        if (reference.starts_with(kDotnetResPrefix) && !is_app_managed_path(std::string_view(reference).substr(kDotnetResPrefix.size()))) {
            return reference;
        }
    }
    return std::nullopt;
}

void check_csharp(const ProjectRootHandle& root, const LinkedFileIndex& linked, const GodotConfig& config,
                  const ProjectFileIndex& index, Findings& findings) {
    const bool dotnet_section = config.section("dotnet") != nullptr;
    const std::vector<std::string> hidden = gdignored_prefixes(index);
    std::vector<std::string> project_files, scripts;
    bool unmanaged_cs = false;
    for (const auto& path : index) {
        const bool managed = is_app_managed_path(path);
        if (!managed && (path.ends_with(".csproj") || path.ends_with(".sln"))) project_files.push_back(path);
        if (!managed && has_cs_extension(path)) {
            unmanaged_cs = true;
            if (!under_any(path, hidden)) scripts.push_back(path);
        }
    }
    bool csharp_features = false;
    if (const GodotConfigSection* application = config.section("application")) {
        if (auto it = application->find("config/features"); it != application->end()) {
            csharp_features = it->second.find("C#") != std::string::npos || it->second.find("Mono") != std::string::npos;
        }
    }
    if (!dotnet_section && project_files.empty() && scripts.empty() && !csharp_features) return;

    if (!project_files.empty() || unmanaged_cs) {
        for (const auto& path : index) {
            if (!is_scanned_file(path) || is_app_managed_path(path) || under_any(path, hidden)) continue;
            auto bytes = read_indexed_project_file(linked, root, path);
            if (!bytes) continue;
            if (auto used = first_unmanaged_reference(csharp_script_references(utf8_lossy(*bytes)))) {
                findings.push_back(csharp_game_finding(fmt::format("res://{} uses {}, a C# script.", path, *used)));
                return;
            }
        }
    }
    if (csharp_features && !scripts.empty()) {
        findings.push_back(csharp_game_finding(
            fmt::format("project.godot marks this a C# project in config/features and it carries C# scripts ({}).",
                        summarize_paths(scripts))));
        return;
    }
    std::vector<std::string> sentences;
    if (!scripts.empty() || !project_files.empty()) {
        std::vector<std::string> unused = scripts;
        unused.insert(unused.end(), project_files.begin(), project_files.end());
        sentences.push_back(fmt::format("C# files nothing in the game uses: {}.", summarize_paths(unused)));
    }
    if (dotnet_section) sentences.emplace_back("project.godot has a [dotnet] section.");
    if (csharp_features) sentences.emplace_back("config/features marks it a C# project.");
    sentences.emplace_back(
        "No scene, resource, script or autoload uses a C# script, and the bundled Godot ignores the rest, so the game "
        "plays.");
    findings.push_back(advisory_finding("dotnet.unused", kDotnetCategory, "C# files the game does not use",
                                        fmt::format("{}", fmt::join(sentences, " "))));
}

}  // namespace zembrook::compat
