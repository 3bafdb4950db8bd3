// Running the engine probe: the probe project, the three engine runs, the
// stored record and the in-process memo.

#include "engines/engine_probe.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "base/app_version.hpp"
#include "base/hashing.hpp"
#include "base/own_files.hpp"
#include "base/utf8.hpp"
#include "engines/game_side/game_side_staging.hpp"
#include "engines/game_side/game_side_texts.hpp"
#include "engines/game_side/shipped_tree.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/rooted_path.hpp"
#include "process/child_environment.hpp"
#include "process/godot_jobs.hpp"
#include "process/supervised_job.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxProbeRecordBytes = 1024 * 1024;
constexpr std::size_t kMaxAddonFileBytes = 64 * 1024 * 1024;
constexpr std::size_t kMaxAddonFiles = 4096;

std::string unwritten(std::string_view error) { return "engine_probe_unwritten:" + std::string(error); }

// ---- the memo and the probe lock ----------------------------------------------

struct ProbeMemoEntry {
    EngineFileKey key;
    EngineProbe probe;
};
// Guards the list of probes made in this process (lookups and appends only).
std::mutex g_probe_memo_lock;
std::vector<ProbeMemoEntry> g_probe_memo;
// Held for the whole of a probe, so two engines are never probed at once.
std::mutex g_probe_lock;

std::optional<EngineProbe> probe_memo_lookup(const EngineFileKey& key) {
    std::lock_guard lock(g_probe_memo_lock);
    for (const auto& entry : g_probe_memo)
        if (entry.key == key) return entry.probe;
    return std::nullopt;
}

// Guards the fingerprints, one per editor add-on source folder.
std::mutex g_fingerprint_lock;
std::vector<std::pair<std::optional<fs::path>, std::string>> g_fingerprints;

void add_fingerprint_entry(Sha256& hasher, std::string_view name, std::string_view content) {
    hasher.update(name);
    std::uint64_t length = content.size();
    unsigned char little_endian[8];
    for (int i = 0; i < 8; ++i) little_endian[i] = static_cast<unsigned char>(length >> (8 * i));
    hasher.update(little_endian, sizeof little_endian);
    hasher.update(content);
}

std::optional<fs::path> editor_addon_source(const fs::path& runtime) {
    fs::path source = runtime / "editor-host/addons/zembrook_editor";
    std::error_code ec;
    if (fs::is_regular_file(source / "plugin.cfg", ec)) return source;
    return std::nullopt;
}

std::string project_godot_text(const ReadGodotEngine& engine) {
    return "config_version=5\n\n[application]\n\nconfig/name=\"Zembrook engine probe\"\n"
           "config/features=PackedStringArray(\"" +
           std::to_string(engine.major) + "." + std::to_string(engine.minor) + "\")\n";
}

Status write_file(const ProjectRootHandle& root, std::string_view relative, std::string_view bytes) {
    if (auto wrote = write_rooted_file_atomic(root, relative, bytes, AtomicWriteMode::Replace); !wrote)
        return std::unexpected(unwritten(wrote.error()));
    return {};
}

// The editor agent's modules that declare a topic, in sorted path order.
std::vector<ProbeListEntry> editor_agent_modules(const fs::path& source) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(source / "agent", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (it->symlink_status(ec).type() != fs::file_type::regular || !not_a_test_file(name)) continue;
        if (name.size() > 3 && name.ends_with(".gd")) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::vector<ProbeListEntry> modules;
    for (const auto& name : names) {
        auto text = read_own_file(source / "agent" / name, kMaxAddonFileBytes);
        if (!text || !*text) continue;
        if (auto topic = module_topic(**text))
            modules.push_back({true, "editor_agent." + *topic, "res://addons/zembrook_editor/agent/" + name});
    }
    return modules;
}

std::vector<ProbeListEntry> play_agent_modules() {
    std::vector<ProbeListEntry> modules;
    for (std::string_view file : play_agent_module_files()) {
        if (auto topic = module_topic(game_side_text(file)))
            modules.push_back(
                {true, "game_agent." + *topic, "res://stage_generated/zembrook_play_agent/" + std::string(file)});
    }
    return modules;
}

// The rooms add-on's GodotSteam loaded by a headless editor. Least form:
// putting the platform library in place is the play runtime's; a build whose
// rooms add-on does not carry it fails the probe.
Result<ProbeResult> steam_editor_component(const ReadGodotEngine& engine, const fs::path& runtime,
                                           const fs::path& project, const fs::path& profile,
                                           const std::vector<std::string>& import_args,
                                           const std::optional<fs::path>& data_folder) {
    const fs::path source = runtime / "stage-addons/zembrook_rooms";
    std::error_code ec;
    if (!fs::is_regular_file(source / "zembrook_rooms.gd", ec))
        return ProbeResult{true, "Zembrook's GodotSteam is not in this build."};
    fs::path steam = project;
    steam += "-steam";
    fs::remove_all(steam, ec);
    if (auto made = create_own_folder(steam); !made) return std::unexpected(unwritten(own_file_error_reason(made.error())));
    auto root = TRY(open_project_root(steam.string()));
    TRY(write_file(root, "project.godot", project_godot_text(engine)));
    TRY(sync_shipped_tree_into_project(source / "godotsteam", root, "addons/zembrook_rooms/godotsteam", {}));
    if (!read_rooted_file_identity(root, "addons/zembrook_rooms/godotsteam/linux64/libgodotsteam.linux.template_release.x86_64.so"))
        return std::unexpected(std::string(
            "engine_probe_unavailable: the rooms add-on carries no GodotSteam library for this computer."));
    auto output = TRY(run_engine_probe_process(engine.engine, root, profile, import_args, 600, data_folder));
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + start, end - start);
        if (line.find("CrashHandlerException") != std::string_view::npos)
            return ProbeResult{false, std::string(trim_whitespace(line))};
        start = end + 1;
    }
    return ProbeResult{true, std::nullopt};
}

Result<EngineProbe> write_and_run_probe_project(const ReadGodotEngine& engine, const fs::path& data,
                                                const fs::path& runtime, const std::string& digest) {
    const fs::path project = data / "engine-probe" / ("project-" + digest.substr(0, 12));
    fs::path profile = project;
    profile += "-profile";
    std::error_code ec;
    fs::remove_all(project, ec);
    if (auto made = create_own_folder(project); !made) return std::unexpected(unwritten(own_file_error_reason(made.error())));
    auto root = TRY(open_project_root(project.string()));
    const std::string project_godot = project_godot_text(engine);
    TRY(write_file(root, "project.godot", project_godot));

    auto source = editor_addon_source(runtime);
    if (!source) return std::unexpected(std::string("engine_probe_unavailable: editor_addon_source_missing"));
    TRY(sync_shipped_tree_into_project(*source, root, "addons/zembrook_editor", not_a_test_file));
    TRY(stage_builder_extension(root));
    TRY(stage_play_shell(root));
    TRY(stage_play_agent_script(root));
    TRY(write_file(root, "zembrook_devlog_autopilot.gd", game_side_text("video_autopilot")));
    TRY(write_file(root, "zembrook_apply_project_settings.gd", game_side_text("settings_applier")));
    TRY(write_file(root, "zembrook_probe.gd", game_side_text("probe")));
    if (auto made = create_rooted_directories(root, "zembrook_idioms"); !made) return std::unexpected(unwritten(made.error()));
    for (std::string_view idiom : probe_idiom_names())
        TRY(write_file(root, "zembrook_idioms/" + std::string(idiom) + ".gd", game_side_text(idiom)));
    TRY(write_file(root, "zembrook_probe_list.txt",
                   probe_list_text(build_probe_list(editor_agent_modules(*source), play_agent_modules()))));
    // The staging steps may have added to it; the probe keeps only its own.
    TRY(write_file(root, "project.godot", project_godot));
    TRY(process::check_engine_unchanged(engine.engine));

    auto help = TRY(run_engine_probe_process(engine.engine, root, profile, {"--help"}, 180, data));
    auto flags = read_probe_help_flags(help);
    std::vector<std::string> import_args = {"--headless", "--editor", "--path", ".", flags["--import"] ? "--import" : "--quit"};
    TRY(run_engine_probe_process(engine.engine, root, profile, import_args, 600, data));
    auto output = TRY(run_engine_probe_process(engine.engine, root, profile,
                                               {"--headless", "--path", ".", "--script", "res://zembrook_probe.gd"}, 180,
                                               data));
    auto found = read_probe_output(output);
    EngineProbe probe{std::string(kEngineProbeSchema), engine.version, std::string(kAppVersion), std::move(flags),
                      std::move(found.components), ""};
    probe.tier = decide_probe_tier(found.done, probe.components, probe.flags);
    probe.components["steam_editor"] = TRY(steam_editor_component(engine, runtime, project, profile, import_args, data));
    return probe;
}

}  // namespace

Result<std::string> run_engine_probe_process(const process::EngineExpectation& engine, const ProjectRootHandle& project,
                                             const fs::path& profile, std::vector<std::string> args,
                                             std::uint32_t limit_seconds, const std::optional<fs::path>& data_folder) {
    for (const char* sub : {"Roaming", "Local"})
        if (auto made = create_own_folder(profile / sub); !made)
            return std::unexpected(unwritten(own_file_error_reason(made.error())));
    auto job = process::engine_probe_job(engine, project.fd.get(), std::move(args), limit_seconds);
    TRY(process::apply_editor_host_environment(job.command, project.path, data_folder, false));
    job.command.set_env("HOME", profile.string());
    job.command.set_env("APPDATA", (profile / "Roaming").string());
    job.command.set_env("LOCALAPPDATA", (profile / "Local").string());
    auto output = TRY(process::run_supervised_godot_job(std::move(job)));
    return utf8_lossy(output.stdout_bytes) + utf8_lossy(output.stderr_bytes);
}

std::string compute_program_files_fingerprint(const std::optional<fs::path>& source) {
    Sha256 hasher;
    if (source) {
        std::vector<std::string> files;
        std::error_code ec;
        fs::recursive_directory_iterator it(*source, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end && files.size() < kMaxAddonFiles; it.increment(ec)) {
            if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
            std::string relative = it->path().lexically_relative(*source).generic_string();
            std::replace(relative.begin(), relative.end(), '\\', '/');
            if (not_a_test_file(relative)) files.push_back(std::move(relative));
        }
        std::sort(files.begin(), files.end());
        for (const auto& relative : files) {
            auto content = read_own_file(*source / relative, kMaxAddonFileBytes);
            add_fingerprint_entry(hasher, relative, content && *content ? std::string_view(**content) : std::string_view());
        }
    }
    for (const auto& text : game_side_texts()) add_fingerprint_entry(hasher, text.name, text.bytes);
    return hex_lower(hasher.finish()).substr(0, 16);
}

std::string program_files_fingerprint(const std::optional<fs::path>& source) {
    std::lock_guard lock(g_fingerprint_lock);
    for (const auto& [folder, fingerprint] : g_fingerprints)
        if (folder == source) return fingerprint;
    g_fingerprints.emplace_back(source, compute_program_files_fingerprint(source));
    return g_fingerprints.back().second;
}

Result<EngineProbe> probe_godot_engine(const ReadGodotEngine& engine, const EngineWorkFolders& folders) {
    auto key = read_engine_file_key(engine.engine.executable);
    if (!key) return std::unexpected("engine_probe_unreadable:" + key.error());
    if (auto hit = probe_memo_lookup(*key)) return *hit;

    std::lock_guard probing(g_probe_lock);
    if (auto hit = probe_memo_lookup(*key)) return *hit;
    if (!folders.data) return std::unexpected(std::string("engine_probe_unavailable: the app's data folder is not known yet."));
    const fs::path records = *folders.data / "engine-probe";
    if (auto made = create_own_folder(records); !made) return std::unexpected(unwritten(own_file_error_reason(made.error())));
    auto digest = hash_engine_executable(engine.engine.executable);
    if (!digest) return std::unexpected("engine_probe_unreadable:" + digest.error());
    if (!folders.runtime)
        return std::unexpected(std::string("engine_probe_unavailable: the app's runtime folder is not known yet."));
    const std::string fingerprint = program_files_fingerprint(editor_addon_source(*folders.runtime));
    const fs::path record_file = records / (*digest + "-" + std::string(kAppVersion) + "-" + fingerprint + ".json");

    std::optional<EngineProbe> probe;
    // A record that does not read, or of another schema, is made again.
    if (auto stored = read_own_file(record_file, kMaxProbeRecordBytes); stored && *stored) {
        if (auto read = codec::read<EngineProbe>(**stored); read && read->schema_version == kEngineProbeSchema)
            probe = std::move(*read);
    }
    if (!probe) {
        if (engine.major < 4) probe = godot3_engine_probe(engine.version);
        else probe = TRY(write_and_run_probe_project(engine, *folders.data, *folders.runtime, *digest));
        if (auto wrote = write_own_file(record_file, codec::write_pretty(*probe)); !wrote)
            return std::unexpected(unwritten(own_file_error_reason(wrote.error())));
    }
    {
        std::lock_guard lock(g_probe_memo_lock);
        g_probe_memo.push_back({std::move(*key), *probe});
    }
    return *probe;
}

}  // namespace zembrook::engines

// The codecs of the records engine_probe.hpp declares.
namespace zembrook::engines {
ZEMBROOK_RECORD_CODEC(EngineProbe);
}  // namespace zembrook::engines
