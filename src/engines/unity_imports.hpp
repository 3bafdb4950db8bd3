#pragma once
// Around the Unity import: choosing a ".unitypackage" (and whether it came
// from Unity's Asset Store download cache), and removing the game folder of
// an import that failed.
//
// A folder is removed only when the program itself recorded it as a failed
// import (`record_failed_unity_import`, kept in the data folder's
// "unity-import-failures-v1.json" with the folder's identity) and it still
// holds the import's marker ".zembrook/unity-import-job.json". The removal
// goes through the project file layer, bound to the recorded identity, so a
// folder swapped in under the same name, a link or any other folder the page
// names is refused. Least form: the Unity import that records its failures
// is not built yet, so nothing records one today.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "attachments/file_dialog.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::engines {

struct PickedUnityPackage {
    bool from_store = false;
    std::string path;
};
ZEMBROOK_RECORD(PickedUnityPackage, required<&R::from_store>("fromStore"), required<&R::path>("path"));
ZEMBROOK_RECORD_IN_SOURCE(PickedUnityPackage);

// $ASSETSTORE_CACHE_PATH when it names a folder, else
// $HOME/.local/share/unity3d/Asset Store-5.x when that is a folder.
std::optional<std::filesystem::path> unity_asset_store_cache_folder();

// Whether `file` lies inside `folder`, compared component by component.
bool path_is_inside(const std::filesystem::path& file, const std::filesystem::path& folder);

// Shows the file dialog ("Import Unity package", .unitypackage files, from
// the Asset Store cache when there is one) and waits for it; null (none)
// when cancelled.
Result<std::optional<PickedUnityPackage>> pick_unity_package_body(attachments::FileDialogs& dialogs);

inline constexpr std::string_view kUnityImportFailuresFile = "unity-import-failures-v1.json";
inline constexpr std::size_t kUnityImportFailuresMaxBytes = 1024 * 1024;
inline constexpr std::size_t kUnityImportFailuresMaxEntries = 1000;

// Notes the bound folder as a failed import (the oldest entries go beyond
// the entry limit).
Status record_failed_unity_import(const std::filesystem::path& data_folder, std::string_view folder_path);

// "not_a_failed_unity_import: <path>" unless the folder is a recorded failed
// import still holding its marker; "<path>: <error>" when the removal fails.
Status delete_failed_unity_import_body(const std::filesystem::path& data_folder, std::string_view project_path);

}  // namespace zembrook::engines
