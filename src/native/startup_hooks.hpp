#pragma once
// What start-up and exit ask of process supervision, the engines, the
// compatibility checks and the play runtime, in the least form this build
// needs: the journals, engines and runs they govern do not exist yet, so a
// recovery has nothing to recover and a hold has nothing to hold.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zembrook {

// Settles the operation process journal an earlier run left; this build
// records no operation processes, so there is nothing to settle.
Status recover_operation_processes(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

// The hosted editor holds a close of the main window while it saves; no
// editor is hosted yet, so it never does.
bool hold_close_for_editor();

// Folders for the engine probe and engine discovery (the first value stays).
void remember_engine_probe_folder(const std::filesystem::path& folder);
void remember_engine_discovery_folder(const std::filesystem::path& folder);
std::optional<std::filesystem::path> engine_probe_folder();
std::optional<std::filesystem::path> engine_discovery_folder();

// One pending retention record of the asset library.
struct AssetRetentionRecord {
    std::string key;
};
// Checks a pending record; answers whether it still needs work.
Result<bool> check_asset_retention(const AssetRetentionRecord& record);

// The editor host as the play runtime asks it about the running editor.
class EditorHostObject {
public:
    virtual ~EditorHostObject() = default;
};

// The state of the play and preview runtime kept in AppState.
struct PlayRuntime {
    std::filesystem::path data_folder;
    std::mutex lock;  // guards editor_host
    std::shared_ptr<EditorHostObject> editor_host;
};

std::shared_ptr<PlayRuntime> new_play_runtime(const std::filesystem::path& data_folder);
void install_editor_host(PlayRuntime& runtime, std::shared_ptr<EditorHostObject> host);

}  // namespace zembrook
