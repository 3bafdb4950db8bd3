#pragma once
// What a Godot engine can do with the program's own files. The probe builds
// a throw-away project ("engine-probe/project-<12 digest digits>") holding
// every script, add-on and extension the program writes into games, runs
// the engine on it three times ("--help", a headless editor import, the
// probe script) with "<project>-profile" as its HOME, and records which of
// them load as an `EngineProbe`. The record is stored as
// "engine-probe/<sha-256>-3.7.8-<fingerprint>.json" (published by a rename;
// a record that does not read, or of another schema, is probed again) and
// remembered in memory by the engine's path, size and modification time.
// A Godot 3 engine is never run: it gets a fixed record.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "engines/engine_probe_input.hpp"
#include "engines/engine_records.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

inline constexpr std::string_view kEngineProbeSchema = "zembrook.engineProbe.v5";

struct EngineProbe {
    std::string schema_version;
    std::string version;
    std::string app_version;
    std::map<std::string, bool> flags;
    ProbeComponents components;
    std::string tier;  // "files", "run", "live" or "everything"
    friend bool operator==(const EngineProbe&, const EngineProbe&) = default;
};
ZEMBROOK_RECORD(EngineProbe, required<&R::schema_version>("schemaVersion"), required<&R::version>("version"),
                required<&R::app_version>("appVersion"), required<&R::flags>("flags"),
                required<&R::components>("components"), required<&R::tier>("tier"));
ZEMBROOK_RECORD_IN_SOURCE(EngineProbe);

// ---- the pieces of one probe (engine_probe_output.cpp) -------------------------

// The six help flags, in their order.
inline constexpr std::string_view kProbeHelpFlags[] = {"--wid",        "--write-movie", "--dump-extension-api-with-docs",
                                                       "--check-only", "--import",      "--log-file"};

// Each help flag: whether the help text, terminal escapes removed and split
// at Unicode white space, holds it as a word.
std::map<std::string, bool> read_probe_help_flags(std::string_view help);

// The components the probe script reported, with the error line that
// explains each failure; `done` when it printed "ZEMBROOK_PROBE_DONE".
struct ProbeOutput {
    ProbeComponents components;
    bool done = false;
};
ProbeOutput read_probe_output(std::string_view output);

// "files" without DONE; "everything" when the eleven script and class
// capabilities load; "run" when an editor or game agent piece does not;
// else "live" when the engine knows "--wid", else "run".
std::string decide_probe_tier(bool done, const ProbeComponents& components, const std::map<std::string, bool>& flags);

// The first non-empty text between double quotes on a line that begins
// "const TOPIC"; none without one.
std::optional<std::string> module_topic(std::string_view text);

// One line of the probe list.
struct ProbeListEntry {
    bool script = true;      // "script" or "class"
    std::string capability;
    std::string target;      // res:// path or class name
};
// The eleven capabilities, the eight idioms, then the editor agent's and the
// play agent's modules as the caller found them.
std::vector<ProbeListEntry> build_probe_list(const std::vector<ProbeListEntry>& editor_modules,
                                             const std::vector<ProbeListEntry>& play_modules);
std::string probe_list_text(const std::vector<ProbeListEntry>& entries);

// The fixed record of a Godot 3 engine: tier "run", six false flags, the
// eleven capabilities failing with the Godot 3 line.
EngineProbe godot3_engine_probe(std::string_view version);

// ---- what callers ask of a record -----------------------------------------------

bool has_native_play_capabilities(const EngineProbe& probe);   // play shell, game agent, the two native classes
bool has_editor_chat_capabilities(const EngineProbe& probe);   // plug-in, editor agent, chat dock, web view
bool probe_has_editor_agent(const EngineProbe& probe);         // plug-in and editor agent
// The agent topics the engine cannot run ("editor_agent.<topic>",
// "game_agent.<topic>"), only where their host itself loads.
std::vector<std::string> list_unloadable_agent_modules(const EngineProbe& probe);
// A help flag's recorded value; true when there is no probe to ask (no
// engine chosen, or its probe failed) or the flag was not looked for.
bool engine_probe_supports(const Result<EngineProbe>* probe, std::string_view flag);

// ---- running it (engine_probe.cpp) ------------------------------------------------

// One engine run in the probe project with HOME, APPDATA and LOCALAPPDATA
// below `profile` (its "Roaming" and "Local" made first), stopped after
// `limit_seconds`; standard output then standard error, decoded lossily.
// A headless editor run first gets the editor host's environment for a
// project in the data folder; the private profile then wins.
Result<std::string> run_engine_probe_process(const process::EngineExpectation& engine, const ProjectRootHandle& project,
                                             const std::filesystem::path& profile, std::vector<std::string> args,
                                             std::uint32_t limit_seconds,
                                             const std::optional<std::filesystem::path>& data_folder = std::nullopt);

// The program-files fingerprint: 16 hexadecimal digits over the editor
// add-on source (its regular files, ".test." ones left out) and the
// fingerprinted game-side texts. Computed once per process.
std::string program_files_fingerprint(const std::optional<std::filesystem::path>& editor_addon_source);
// The same without the once-per-process memo (tests compare the two rules).
std::string compute_program_files_fingerprint(const std::optional<std::filesystem::path>& editor_addon_source);

// The whole probe. Blocking (minutes at worst); never on the GTK thread.
Result<EngineProbe> probe_godot_engine(const ReadGodotEngine& engine, const EngineWorkFolders& folders);

}  // namespace zembrook::engines
