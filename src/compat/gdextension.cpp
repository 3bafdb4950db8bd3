#include "compat/gdextension.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <limits>

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "base/os_error.hpp"
#include "compat/app_managed.hpp"
#include "compat/autoloads.hpp"
#include "engines/game_side/game_side_staging.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/file_io.hpp"
#include "path_policy/lock_files.hpp"

namespace zembrook::compat {
namespace {

constexpr std::size_t kElfHeaderBytes = 20;

std::string_view unquoted(std::string_view value) {
    std::string_view text = trim_whitespace(value);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        std::size_t cut = text.find(separator, at);
        parts.push_back(text.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
        if (cut == std::string_view::npos) return parts;
        at = cut + 1;
    }
}

std::optional<std::uint32_t> parse_u32(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// A missing or unreadable part takes `unknown`; parts after the third are ignored.
EngineNumbers parse_extension_version(std::string_view value, std::uint32_t unknown) {
    EngineNumbers numbers{unknown, unknown, unknown};
    auto parts = split(unquoted(value), '.');
    for (std::size_t i = 0; i < parts.size() && i < numbers.size(); ++i) {
        numbers[i] = parse_u32(parts[i]).value_or(unknown);
    }
    return numbers;
}

std::string dotted(const EngineNumbers& n) { return fmt::format("{}.{}.{}", n[0], n[1], n[2]); }

bool has_tag(std::string_view key, std::string_view tag) {
    for (auto part : split(key, '.')) {
        if (part == tag) return true;
    }
    return false;
}

ExtensionProblem problem(std::string id, std::string reason, std::string row = {}) {
    return ExtensionProblem{std::move(reason), std::move(row), std::move(id)};
}

// The library's first bytes; an error when it cannot be opened below the
// root, is no regular file, or cannot be read.
std::optional<std::string> read_library_start(const ProjectRootHandle& root, std::string_view relative) {
    auto fd = open_rooted_file_for_reading(root, relative);
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string start(kElfHeaderBytes, '\0');
    std::size_t got = 0;
    while (got < start.size()) {
        ssize_t n = ::read(fd->get(), start.data() + got, start.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    start.resize(got);
    return start;
}

}  // namespace

CompatibilityFinding gdextension_skip_finding(std::string_view gdextension_path, std::string_view display_name,
                                              const ExtensionProblem& problem) {
    std::string title = fmt::format("Godot skips {}: {}.", display_name, problem.reason);
    CompatibilityFinding finding = advisory_finding(problem.id, "gdextension", title,
                                                    fmt::format("{} ({})", title, gdextension_path));
    finding.rowSafeDetail = problem.rowText;
    finding.skipLines.push_back(std::move(title));
    return finding;
}

bool is_under_listed_path(bool app_involved, const std::vector<std::string>& app_addons, std::string_view path) {
    if (app_involved) return true;
    for (const auto& addon : app_addons) {
        if (path == addon || (path.starts_with(addon) && path.size() > addon.size() && path[addon.size()] == '/')) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> plugin_cfg_value(const GodotConfig& config, std::string_view key) {
    const GodotConfigSection* plugin = config.section("plugin");
    if (plugin == nullptr) return std::nullopt;
    auto it = plugin->find(key);
    if (it == plugin->end()) return std::nullopt;
    std::string_view text = trim_whitespace(it->second);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    text = trim_whitespace(text);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

bool names_linux_platform(std::string_view key) { return has_tag(key, "linux") || has_tag(key, "linuxbsd"); }

bool is_linux_loadable_tag_set(std::string_view key) {
    if (!names_linux_platform(key)) return false;
    for (std::string_view other : {"macos", "windows", "android", "ios", "web", "arm64", "x86_32", "arm32", "rv64",
                                   "wasm32", "ppc64", "ppc32"}) {
        if (has_tag(key, other)) return false;
    }
    return true;
}

std::string version_token(const EngineNumbers& numbers) {
    return fmt::format("{}_{}_{}", numbers[0], numbers[1], numbers[2]);
}

std::optional<ExtensionProblem> check_extension_engine_range(const GodotConfig& gdextension,
                                                             const EngineNumbers& engine) {
    const GodotConfigSection* configuration = gdextension.section("configuration");
    if (configuration == nullptr) return std::nullopt;
    if (auto it = configuration->find("compatibility_minimum"); it != configuration->end()) {
        const EngineNumbers minimum = parse_extension_version(it->second, 0);
        const std::string row = fmt::format("minimum={} engine={}", version_token(minimum), version_token(engine));
        // Godot 4.1 changed the extension interface; older builds never load.
        if (minimum[0] < 4 || (minimum[0] == 4 && minimum[1] == 0)) {
            return problem("gdextension.built_for_4_0",
                           fmt::format("it was built for Godot {}, and Godot loads only extensions built for 4.1 or "
                                       "later",
                                       unquoted(it->second)),
                           row);
        }
        if (minimum > engine) {
            return problem("gdextension.engine_too_old",
                           fmt::format("it is only compatible with Godot {} or later, and this Godot is {}",
                                       dotted(minimum), dotted(engine)),
                           row);
        }
    }
    if (auto it = configuration->find("compatibility_maximum"); it != configuration->end()) {
        const EngineNumbers maximum = parse_extension_version(it->second, std::numeric_limits<std::uint32_t>::max());
        if (engine > maximum) {
            return problem("gdextension.engine_too_new",
                           fmt::format("it is only compatible with Godot {} or earlier, and this Godot is {}",
                                       unquoted(it->second), dotted(engine)),
                           fmt::format("maximum={} engine={}", version_token(maximum), version_token(engine)));
        }
    }
    return std::nullopt;
}

std::optional<std::string> resolve_extension_library_path(std::string_view gdextension_path, std::string_view value) {
    std::string_view text = unquoted(value);
    if (text.empty() || text.front() == '{') return std::nullopt;
    std::string joined;
    if (text.starts_with("res://")) {
        joined = text.substr(6);
    } else if (text.front() == '/' || text.find("://") != std::string_view::npos) {
        return std::nullopt;
    } else {
        std::size_t slash = gdextension_path.rfind('/');
        joined = slash == std::string_view::npos ? std::string(text)
                                                 : fmt::format("{}/{}", gdextension_path.substr(0, slash), text);
    }
    auto folded = fold_relative_path(joined);
    if (!folded || folded->empty()) return std::nullopt;
    return folded;
}

std::vector<std::string> extension_dependency_sources(std::string_view value) {
    std::string_view text = trim_whitespace(value);
    if (!text.starts_with('{')) return {std::string(text)};
    std::vector<std::string> sources;
    std::size_t at = 1;
    // Each piece is looked for from where the last one ended; other
    // characters between pieces are passed over.
    auto quoted_from = [&](std::size_t from) -> std::optional<std::pair<std::string_view, std::size_t>> {
        std::size_t open = text.find('"', from);
        if (open == std::string_view::npos) return std::nullopt;
        std::size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::make_pair(text.substr(open + 1, close - open - 1), close + 1);
    };
    while (true) {
        auto source = quoted_from(at);
        if (!source) break;
        sources.emplace_back(source->first);
        std::size_t colon = text.find(':', source->second);
        if (colon == std::string_view::npos) break;
        auto target = quoted_from(colon + 1);
        if (!target) break;
        at = target->second;
    }
    return sources;
}

bool is_x86_64_elf_header(std::string_view start) {
    if (start.size() < kElfHeaderBytes) return false;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(start[i]); };
    return byte(0) == 0x7F && byte(1) == 'E' && byte(2) == 'L' && byte(3) == 'F' && byte(4) == 2 && byte(5) == 1 &&
           (byte(18) | (byte(19) << 8)) == 62;
}

std::optional<ExtensionProblem> extension_load_problem(const ProjectRootHandle& root,
                                                       std::string_view gdextension_path,
                                                       const GodotConfig& gdextension, const ProjectFileIndex& index,
                                                       const EngineNumbers& engine) {
    const GodotConfigSection* libraries = gdextension.section("libraries");
    if (libraries == nullptr) {
        return problem("gdextension.no_libraries", "its .gdextension lists no native libraries");
    }
    if (auto out_of_range = check_extension_engine_range(gdextension, engine)) return out_of_range;
    std::vector<std::pair<std::string_view, std::string_view>> loadable;
    bool any_linux = false;
    for (const auto& [key, value] : *libraries) {
        if (!names_linux_platform(key)) continue;
        any_linux = true;
        if (is_linux_loadable_tag_set(key)) loadable.emplace_back(key, value);
    }
    if (!any_linux) return problem("gdextension.no_linux", "it ships no Linux library");
    if (loadable.empty()) return problem("gdextension.no_x86_64_tag", "it ships no 64-bit (x86_64) Linux library");

    std::optional<ExtensionProblem> pending;
    bool loaded = false;
    for (const auto& [key, value] : loadable) {
        auto library = resolve_extension_library_path(gdextension_path, value);
        if (!library) {
            if (!pending) {
                pending = problem("gdextension.library_missing",
                                  fmt::format("its Linux library {} is outside the project", unquoted(value)));
            }
            continue;
        }
        auto start = read_library_start(root, *library);
        if (!start) {
            // A wrong architecture says more than a missing file.
            if (!pending || pending->id != "gdextension.arch") {
                pending = problem("gdextension.library_missing",
                                  fmt::format("its Linux library {} is not found", *library));
            }
            continue;
        }
        if (is_x86_64_elf_header(*start)) {
            loaded = true;
            break;
        }
        pending = problem("gdextension.arch",
                          fmt::format("its Linux library {} is not a 64-bit (x86_64) shared object", *library));
    }
    if (!loaded) return pending;

    if (const GodotConfigSection* dependencies = gdextension.section("dependencies")) {
        for (const auto& [key, value] : *dependencies) {
            if (!is_linux_loadable_tag_set(key)) continue;
            for (const auto& source : extension_dependency_sources(value)) {
                auto path = resolve_extension_library_path(gdextension_path, source);
                if (!path) continue;
                if (!index.contains(*path)) {
                    return problem("gdextension.missing_dependency",
                                   fmt::format("{}, a library its own library needs, is not found", *path));
                }
            }
        }
    }
    return std::nullopt;
}

void check_addons(const ProjectFileIndex& index, bool app_involved, const std::vector<std::string>& app_addons,
                  Findings& findings) {
    constexpr std::string_view kPrefix = "addons/";
    constexpr std::string_view kSuffix = "/plugin.cfg";
    struct OwnAddon {
        std::string_view name, id, title, detail;
    };
    static constexpr OwnAddon kOwn[] = {
        {"kickback", "addons.kickback", "Kickback addon",
         "The physics body this project's person uses is the addon the app ships."},
        {"stage_runtime", "addons.stage_runtime", "Stage runtime addon",
         "The recognized Stage runtime addon is present in a Stage-managed project."},
        {"phantom_camera", "addons.phantom_camera", "Phantom Camera addon",
         "The shot plugin this project can use is the addon the app ships."},
        {"zembrook_rooms", "addons.stage_rooms", "Stage rooms addon",
         "The multiplayer session in this project is the addon the app ships."},
        {"boujie_water_shader", "addons.stage_shared", "Stage shared addon",
         "The water this project's binding draws with is the addon the app ships."},
    };
    for (const auto& key : index) {
        if (!key.starts_with(kPrefix) || !key.ends_with(kSuffix) || key.size() <= kPrefix.size() + kSuffix.size()) {
            continue;
        }
        const std::string name = key.substr(kPrefix.size(), key.size() - kPrefix.size() - kSuffix.size());
        const std::string path = fmt::format("addons/{}", name);
        const bool owned = is_under_listed_path(app_involved, app_addons, path);
        const OwnAddon* own = nullptr;
        for (const auto& row : kOwn) {
            if (row.name == name) own = &row;
        }
        if (owned && own != nullptr) {
            findings.push_back(supported_finding(own->id, "addon", own->title, own->detail));
        } else if (owned && is_app_managed_path(path)) {
            findings.push_back(supported_finding(
                "addons.stage_installed", "addon", "Stage installed addon",
                fmt::format("Editor plugin '{}' is an addon the app installed on this project.", name)));
        } else {
            const std::string below = path + "/";
            bool native = false;
            for (auto it = index.lower_bound(below); it != index.end() && it->starts_with(below); ++it) {
                const std::string lower = ascii_lower(*it);
                if (lower.ends_with(".gdextension") || lower.ends_with(".dll") || lower.ends_with(".dylib") ||
                    lower.ends_with(".so") || lower.find(".framework/") != std::string::npos) {
                    native = true;
                    break;
                }
            }
            findings.push_back(
                native ? supported_finding("addons.native", "addon", "Native addon",
                                           fmt::format("Editor plugin '{}' carries native code; it plays wherever "
                                                       "Godot can load its GDExtension, which is checked on its own.",
                                                       name))
                       : supported_finding("addons.script_only", "addon", "Script-only addon",
                                           fmt::format("Editor plugin '{}' carries no native code; it is ordinary "
                                                       "project code.",
                                                       name)));
        }
    }
}

Result<std::string> read_indexed_project_file(const LinkedFileIndex& linked, const ProjectRootHandle& root,
                                              std::string_view relative) {
    if (auto it = linked.find(relative); it != linked.end()) {
        auto failed = [](int errnum) {
            return std::unexpected(std::string("project_linked_read_failed:") + os_error_text(errnum));
        };
        // Non-blocking, so a pipe behind the link is refused by kind, not waited on.
        UniqueFd fd(::open(it->second.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) return failed(errno);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return failed(errno);
        if (!S_ISREG(st.st_mode)) return failed(EINVAL);
        auto bytes = read_to_end(fd.get(), kCompatReadLimit);
        if (!bytes) return failed(bytes.error());
        return std::move(*bytes);
    }
    return read_rooted_file(root, relative, kCompatReadLimit);
}

std::string extension_display_name(const ProjectRootHandle& root, const LinkedFileIndex& linked,
                                   const ProjectFileIndex& index, std::string_view gdextension_path) {
    std::string_view folder = gdextension_path;
    while (true) {
        std::size_t slash = folder.rfind('/');
        if (slash == std::string_view::npos) break;
        folder = folder.substr(0, slash);
        const std::string plugin_cfg = fmt::format("{}/plugin.cfg", folder);
        if (!index.contains(plugin_cfg)) continue;
        auto bytes = read_indexed_project_file(linked, root, plugin_cfg);
        if (!bytes) continue;
        GodotConfig config = parse_godot_config_text(utf8_lossy(*bytes));
        auto name = plugin_cfg_value(config, "name");
        if (!name) continue;
        if (auto version = plugin_cfg_value(config, "version")) return fmt::format("{} {}", *name, *version);
        return *name;
    }
    return std::string(gdextension_path);
}

bool is_app_authored_builder(const ProjectRootHandle& root, std::string_view gdextension_path) {
    if (gdextension_path != engines::kBuilderExtensionPath) return false;
    const std::string description = engines::builder_extension_text();
    auto text = read_rooted_file(root, gdextension_path, description.size());
    if (!text || *text != description) return false;
    const std::string_view library = engines::builder_library_bytes();
    auto bytes = read_rooted_file(root, engines::kBuilderLibraryPath, library.size());
    return bytes && *bytes == library;
}

Status check_gdextensions(const ProjectRootHandle& root, const LinkedFileIndex& linked, const ProjectFileIndex& index,
                          const ExtensionContext& context, Findings& findings) {
    const auto hidden = gdignored_prefixes(index);
    for (const auto& path : index) {
        if (!path.ends_with(".gdextension")) continue;
        bool ignored = false;
        for (const auto& prefix : hidden) ignored = ignored || path.starts_with(prefix);
        if (ignored && path != engines::kBuilderExtensionPath) continue;
        bool owned = is_under_listed_path(context.app_involved, context.app_addons, path);
        std::string bytes = TRY(read_indexed_project_file(linked, root, path));
        GodotConfig config = parse_godot_config_text(utf8_lossy(bytes));
        std::string display = extension_display_name(root, linked, index, path);
        if (auto skipped = extension_load_problem(root, path, config, index, context.engine)) {
            findings.push_back(gdextension_skip_finding(path, display, *skipped));
            continue;
        }
        if (context.bound_identity) {
            findings.push_back(supported_finding(
                "gdextension.capability_bound", "gdextension", "Bound world GDExtension",
                fmt::format("{} provides a verified x86_64 Linux binary in a game whose world this app bound.", path)));
        } else if (is_app_authored_builder(root, path)) {
            findings.push_back(supported_finding(
                "gdextension.app_authored_builder", "gdextension", "App-authored builder GDExtension",
                fmt::format("{} is the compiled builder the app restages on Play, not third-party native.", path)));
        } else if (owned && is_app_managed_path(path)) {
            bool rooms = path.starts_with("addons/zembrook_rooms/");
            findings.push_back(supported_finding(
                rooms ? "gdextension.stage_rooms" : "gdextension.stage_addon", "gdextension",
                rooms ? "Stage rooms GDExtension" : "App-installed addon GDExtension",
                fmt::format("{} is an addon this app installs, staged out of its own payload.", path)));
        } else {
            findings.push_back(supported_finding(
                "gdextension.third_party", "gdextension", "Third-party GDExtension",
                fmt::format("{} ({}) ships a 64-bit Linux library that Godot {} can load.", display, path,
                            dotted(context.engine))));
        }
    }
    return {};
}

}  // namespace zembrook::compat
