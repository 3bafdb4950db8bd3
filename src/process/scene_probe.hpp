#pragma once
// The main scene probe of a release export's ordinary preflight: the pinned
// engine runs our probe.gd headless in the game, exactly as the export
// starts it (its cleared child environment, the project as working folder,
// the engine verified against its pin), loads and instantiates the main
// scene, lets one frame pass and writes a readback that we check field by
// field: this run's nonce, the scene and its digest, the environment the
// engine saw, and the shape of its two reports. Then the renderer the
// running engine reports is compared with the one project.godot declares
// (native play asks that comparison too).
//
// Each run has a fresh private folder in the temporary folder holding the
// script and the readback; it is removed however the run ends.
//
// The export's own pieces come in as hooks: its stop check, its
// child-environment step and the journal's ownership record.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "path_policy/root_handle.hpp"
#include "process/supervised_job.hpp"

namespace zembrook::process {

inline constexpr std::string_view kSceneProbeSchema = "zembrook.nativeSceneProbe.v2";
inline constexpr std::string_view kSceneProbeFolderPrefix = "zembrook-native-scene-probe-";

// probe.gd as the program carries it.
std::string_view scene_probe_script();

struct PreflightProbeRequest {
    EngineExpectation engine;                  // the pinned engine
    const ProjectRootHandle* root = nullptr;   // the game
    std::string main_scene;                    // relative to the root
    StopCheck stop_check;                      // the export's
    // The export's child-environment step: sets what the engine's child
    // environment holds (the runner starts it with nothing else).
    std::function<Status(ChildCommand&)> apply_child_environment;
    std::map<std::string, std::string> expected_environment;
    // The journal: "owned" while the child waits at the gate, "finished"
    // after a run that ended.
    std::function<Status(pid_t, const std::string& start_identity)> owned;
    std::function<Status(pid_t)> finished;
    std::optional<std::filesystem::path> app_data_folder;  // for the editor-host environment
    std::optional<std::filesystem::path> temp_folder;      // else TMPDIR, else /tmp
};

struct PreflightProbeResult {
    codec::Json readback;
    pid_t pid = 0;
};

// Blocking. Errors: the stop text, "native_play_probe_create_failed:<os>",
// "native_play_probe_write_failed:<os>", the scene read's and the hooks'
// errors unchanged, the runner's "release_export_ordinary_preflight_..."
// errors, then those of the readback checks below.
Result<PreflightProbeResult> run_ordinary_preflight_probe(const PreflightProbeRequest& request);

struct ProbeRunRecord {
    std::string stderr_bytes;
    int status = 0;  // raw wait status
    std::optional<std::string> readback;
};

// The readback file (none when absent):
// "native_play_scene_probe_readback_unreadable:<os>".
Result<ProbeRunRecord> read_probe_readback(const std::filesystem::path& readback, const SupervisedJobOutput& run);

// A run that exited 0 must verify; a run that did not is
// "native_play_main_scene_unloadable:<status>:<first stderr lines>" unless
// its readback verifies, which is then taken (and the exit noted on
// standard error).
Result<codec::Json> accept_probe_readback(const ProbeRunRecord& record, std::string_view nonce,
                                          std::string_view scene, std::string_view scene_sha256,
                                          const std::map<std::string, std::string>& expected_environment);

// "native_play_scene_probe_readback_missing", "..._readback_invalid:<parser>",
// "native_play_scene_probe_binding_invalid",
// "release_export_ordinary_preflight_environment_invalid",
// "release_export_ordinary_preflight_environment_unreported".
Result<codec::Json> verify_probe_readback(const std::optional<std::string>& bytes, std::string_view nonce,
                                          std::string_view scene, std::string_view scene_sha256,
                                          const std::map<std::string, std::string>& expected_environment);

bool check_duplicate_capability_mounts(const codec::Json& mounts);
bool check_dependency_resolution(const codec::Json& resolution);

// "native_play_renderer_disagrees:declared=<d>:rendered=<r>" when the engine
// rendered with another method than project.godot declares; nothing when
// either is unknown or empty.
Status check_renderer_agreement(const codec::Json& readback, const ProjectRootHandle& root);

// Removes the folder and everything in it; a folder already gone is fine,
// any other failure is printed ("native_play_probe_cleanup_failed:<os>").
void remove_probe_folder(const std::filesystem::path& folder);

}  // namespace zembrook::process
