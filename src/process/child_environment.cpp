#include "process/child_environment.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "base/os_error.hpp"
#include "path_policy/owned_fd.hpp"
#include "runtime/pinned_godot.hpp"

namespace zembrook::process {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kSystemFolders = {"/usr/bin", "/bin", "/usr/sbin",
                                                             "/sbin", "/usr/local/bin", "/usr/local/sbin"};

bool holds_other_dotnet(std::string_view folder) {
    for (auto system : kSystemFolders)
        if (fs::path(folder).lexically_normal() == fs::path(system)) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / "dotnet", ec);
}

bool inside(const fs::path& inner, const fs::path& outer) {
    auto a = inner.lexically_normal();
    auto b = outer.lexically_normal();
    auto it = a.begin();
    for (const auto& part : b) {
        if (part.empty()) continue;
        if (it == a.end() || *it != part) return false;
        ++it;
    }
    return true;
}

Status make_private_folders(const fs::path& folder, std::string_view variable) {
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("hosted_editor_profile_unmade:" + std::string(variable) + ":" + last_os_error());
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return fail("hosted_editor_profile_unmade:" + std::string(variable) + ":" + last_os_error());
    if (!S_ISDIR(st.st_mode))
        return fail("hosted_editor_profile_unmade:" + std::string(variable) + ":" + os_error_text(ENOTDIR));
    return {};
}

}  // namespace

std::string build_dotnet_path(const std::string& dotnet_root, const std::optional<std::string>& base_path) {
    if (dotnet_root.find(':') != std::string::npos) return dotnet_root;
    std::string out = dotnet_root;
    if (!base_path) return out;
    std::string_view rest = *base_path;
    while (true) {
        auto end = rest.find(':');
        std::string_view entry = rest.substr(0, end);
        if (!entry.empty() && !holds_other_dotnet(entry)) {
            out += ':';
            out += entry;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

void apply_dotnet_environment(ChildCommand& command, const std::string& dotnet_root,
                              const std::optional<fs::path>& data_folder) {
    std::optional<std::string> base;
    auto path = lookup_command_env(command, "PATH");
    if (path.mention == EnvMention::set) base = path.value;
    else if (path.mention == EnvMention::not_mentioned) {
        if (const char* own = std::getenv("PATH")) base = own;
    }
    command.set_env("DOTNET_ADD_GLOBAL_TOOLS_TO_PATH", "false");
    command.set_env("DOTNET_GENERATE_ASPNET_CERTIFICATE", "false");
    command.set_env("DOTNET_NOLOGO", "1");
    command.set_env("DOTNET_SKIP_FIRST_TIME_EXPERIENCE", "1");
    command.set_env("DOTNET_CLI_TELEMETRY_OPTOUT", "1");
    command.set_env("PATH", build_dotnet_path(dotnet_root, base));
    command.set_env("ZEMBROOK_DOTNET_ROOT", dotnet_root);
    command.set_env("DOTNET_ROOT", dotnet_root);
    command.set_env("DOTNET_ROOT_X64", dotnet_root);
    command.set_env("DOTNET_MULTILEVEL_LOOKUP", "0");
    command.set_env("MSBUILDDISABLENODEREUSE", "1");
    command.set_env("DOTNET_CLI_USE_MSBUILD_SERVER", "0");
    command.set_env("UseSharedCompilation", "false");
    if (data_folder) command.set_env("NUGET_PACKAGES", (*data_folder / "dotnet" / "nuget-packages").string());
}

namespace {

bool regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::mutex g_services_mutex;
std::optional<DotnetSdkServices> g_services;

}  // namespace

const DotnetSdkServices& dotnet_sdk_services() {
    static const DotnetSdkServices fallback{
        {}, {}, {}, {}, {}, [] { return first_cached_pinned_godot_path(); }};
    std::lock_guard lock(g_services_mutex);
    return g_services ? *g_services : fallback;
}

void register_dotnet_sdk_services(DotnetSdkServices services) {
    std::lock_guard lock(g_services_mutex);
    if (!g_services) g_services = std::move(services);
}

std::optional<fs::path> find_dotnet_beside_engine(const fs::path& engine, std::string_view version) {
    if (version.empty() || version.find('/') != std::string_view::npos || version == "." || version == "..")
        return std::nullopt;
    fs::path root = engine.parent_path() / "dotnet";
    if (regular_file(root / "dotnet") && regular_file(root / "host" / "fxr" / version / "libhostfxr.so") &&
        folder(root / "shared" / "Microsoft.NETCore.App" / version))
        return root;
    return std::nullopt;
}

std::optional<fs::path> resolve_dotnet_root_for_godot(const fs::path& engine, const std::optional<fs::path>& project,
                                                      const DotnetSdkServices& services) {
    auto managed = services.managed_sdk_root ? services.managed_sdk_root() : std::nullopt;
    if (auto major = services.godot_sharp_major_version ? services.godot_sharp_major_version(engine) : std::nullopt) {
        std::optional<std::vector<std::string>> versions;
        if (managed && services.root_versions) versions = services.root_versions(*managed);
        if (services.choose_project_sdk)
            if (auto chosen = services.choose_project_sdk(project, true, *major, versions)) return chosen;
    }
    if (managed) return managed;
    auto version = services.pinned_runtime_version ? services.pinned_runtime_version() : std::nullopt;
    if (!version) return std::nullopt;
    if (auto beside = find_dotnet_beside_engine(engine, *version)) return beside;
    if (engine.has_parent_path() && folder(engine.parent_path() / "GodotSharp") && services.first_cached_pinned_godot)
        if (auto pinned = services.first_cached_pinned_godot()) return find_dotnet_beside_engine(*pinned, *version);
    return std::nullopt;
}

void apply_dotnet_for_godot(ChildCommand& command, const DotnetSdkServices& services,
                            const std::optional<fs::path>& data_folder) {
    if (auto root = resolve_dotnet_root_for_godot(command.program, std::nullopt, services))
        apply_dotnet_environment(command, root->string(), data_folder);
}

void apply_project_dotnet_environment(ChildCommand& command, const fs::path& project, const DotnetSdkServices& services,
                                      const std::optional<fs::path>& data_folder) {
    if (lookup_command_env(command, "ZEMBROOK_DOTNET_ROOT").mention == EnvMention::set) return;
    if (auto root = resolve_dotnet_root_for_godot(command.program, project, services))
        apply_dotnet_environment(command, root->string(), data_folder);
}

void refresh_dotnet_environment(ChildCommand& command, const std::optional<fs::path>& project,
                                const DotnetSdkServices& services, const std::optional<fs::path>& data_folder) {
    if (lookup_command_env(command, "ZEMBROOK_DOTNET_ROOT").mention != EnvMention::set) return;
    if (auto root = resolve_dotnet_root_for_godot(command.program, project, services))
        apply_dotnet_environment(command, root->string(), data_folder);
}

bool is_headless_editor_run(const ChildCommand& command) {
    bool headless = false, editor = false;
    for (const auto& arg : command.args) {
        headless = headless || arg == "--headless";
        editor = editor || arg == "-e" || arg == "--editor";
    }
    return headless && editor;
}

Status apply_editor_host_environment(ChildCommand& command, const fs::path& project,
                                     const std::optional<fs::path>& app_data_folder, bool made_elsewhere) {
    if (!app_data_folder || !is_headless_editor_run(command)) return {};
    if (!inside(project, *app_data_folder) && !made_elsewhere) return {};
    fs::path home = *app_data_folder / "editor-host" / "home";
    const std::pair<const char*, fs::path> pairs[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_DATA_HOME", home / ".local" / "share"},
        {"XDG_CACHE_HOME", home / ".cache"},
    };
    for (const auto& [variable, folder] : pairs) {
        TRY_STATUS(make_private_folders(folder, variable));
        command.set_env(variable, folder.string());
    }
    return {};
}

void apply_stage_assets_root_env(ChildCommand& command, const fs::path& resources_folder) {
    std::error_code ec;
    fs::path stage = resources_folder / "stage-assets";
    if (fs::is_directory(fs::symlink_status(stage, ec))) command.set_env("ZEMBROOK_STAGE_ASSETS_ROOT", stage.string());
}

void clear_editor_filesystem_cache(int project_fd) {
    UniqueFd godot(::openat(project_fd, ".godot", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!godot) return;
    UniqueFd editor(::openat(godot.get(), "editor", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!editor) return;
    int copy = ::fcntl(editor.get(), F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return;
    }
    std::vector<std::string> doomed;
    int seen = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (++seen > 4096) {
            doomed.clear();  // over the limit: the scan fails and nothing goes
            break;
        }
        if (name.size() < 16 || !name.starts_with("filesystem_cache")) continue;
        struct stat st {};
        if (::fstatat(editor.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        doomed.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : doomed) (void)::unlinkat(editor.get(), name.c_str(), 0);
}

}  // namespace zembrook::process
