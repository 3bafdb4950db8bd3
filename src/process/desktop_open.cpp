#include "process/desktop_open.hpp"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "process/captured_child.hpp"

extern char** environ;

namespace zembrook {
namespace {

std::vector<std::string> split_at_colons(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(':', start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

}  // namespace

std::vector<EnvironmentChange> appimage_environment_changes(
    const std::function<std::optional<std::string>(std::string_view)>& getenv) {
    std::vector<EnvironmentChange> changes;
    auto appdir = getenv("APPDIR");
    if (!appdir || appdir->empty()) return changes;
    std::string mount = *appdir;
    while (!mount.empty() && mount.back() == '/') mount.pop_back();
    for (std::string_view name : kAppImageSearchVariables) {
        auto value = getenv(name);
        if (!value) continue;
        std::string kept;
        for (const auto& piece : split_at_colons(*value)) {
            if (piece.empty() || piece == mount) continue;
            if (piece.size() > mount.size() && piece.starts_with(mount) && piece[mount.size()] == '/') continue;
            if (!kept.empty()) kept += ':';
            kept += piece;
        }
        if (kept.empty()) changes.emplace_back(std::string(name), std::nullopt);
        else changes.emplace_back(std::string(name), std::move(kept));
    }
    return changes;
}

std::vector<EnvironmentChange> strip_appimage_environment() {
    return appimage_environment_changes([](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        // The value as text: bytes that are not UTF-8 still compare as bytes.
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

std::vector<EnvironmentChange> own_variable_removals(const std::vector<std::string_view>& entries) {
    constexpr std::string_view kOwnPrefix = "ZEMBROOK_";
    std::vector<EnvironmentChange> changes;
    std::set<std::string_view> seen;
    for (std::string_view entry : entries) {
        std::string_view name = entry.substr(0, entry.find('='));
        if (name.size() < kOwnPrefix.size()) continue;
        bool own = true;
        for (std::size_t i = 0; i < kOwnPrefix.size() && own; ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            own = c == kOwnPrefix[i];
        }
        if (own && seen.insert(name).second) changes.emplace_back(std::string(name), std::nullopt);
    }
    return changes;
}

std::vector<EnvironmentChange> desktop_child_environment_changes() {
    auto changes = strip_appimage_environment();
    std::vector<std::string_view> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    for (auto& removal : own_variable_removals(entries)) changes.push_back(std::move(removal));
    return changes;
}

Result<ChildCommand> build_xdg_open_command(std::string_view target) {
    // Looked up before the changes: they may take PATH's image folders away.
    auto env = find_in_path("env");
    if (!env || !find_in_path("xdg-open")) return fail(os_error_text(ENOENT));
    ChildCommand command{env->string(), {"env"}};
    auto changes = desktop_child_environment_changes();
    // env reads its options ("-u NAME") up to the first assignment, so the
    // removals come first; "xdg-open" and the target follow the assignments
    // and are never read as either.
    for (auto& [name, value] : changes)
        if (!value) {
            command.args.push_back("-u");
            command.args.push_back(name);
        }
    for (auto& [name, value] : changes)
        if (value) command.args.push_back(name + "=" + *value);
    command.args.push_back("xdg-open");
    command.args.push_back(std::string(target));
    return command;
}

Status open_with_desktop(std::string_view target) {
    auto command = TRY(build_xdg_open_command(target));
    return start_detached_child(command.program, command.args);
}

Status open_in_default_browser(std::string_view target) {
    auto command = build_xdg_open_command(target);
    if (!command) return fail("default_browser_open_failed:" + command.error());
    auto ran = run_captured_child(command->program, command->args);
    if (!ran) return fail("default_browser_open_failed:" + ran.error());
    return {};
}

}  // namespace zembrook
