#include "engines/unity_imports.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "base/own_files.hpp"
#include "base/utf8.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/tree_removal.hpp"

namespace zembrook::engines {
namespace {

constexpr std::string_view kMarker = ".zembrook/unity-import-job.json";
constexpr std::string_view kFailuresSchema = "zembrook.unityImportFailures.v1";

struct FailedUnityImport {
    std::string folder_path;
    std::string identity;  // the folder's identity key when it was recorded
};
ZEMBROOK_RECORD(FailedUnityImport, required<&R::folder_path>("folderPath"), required<&R::identity>("identity"));

struct UnityImportFailures {
    std::string schema_version;
    std::vector<FailedUnityImport> failures;
};
ZEMBROOK_RECORD(UnityImportFailures, required<&R::schema_version>("schemaVersion"),
                required<&R::failures>("failures"));

bool is_folder(const std::filesystem::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A damaged record reads as empty: nothing is then removable, which is the
// safe side.
UnityImportFailures read_failures(const std::filesystem::path& data_folder) {
    auto bytes = read_own_file(data_folder / kUnityImportFailuresFile, kUnityImportFailuresMaxBytes);
    if (!bytes || !*bytes) return {std::string(kFailuresSchema), {}};
    auto record = codec::read<UnityImportFailures>(**bytes);
    if (!record || record->schema_version != kFailuresSchema) return {std::string(kFailuresSchema), {}};
    return std::move(*record);
}

Status write_failures(const std::filesystem::path& data_folder, const UnityImportFailures& record) {
    auto text = TRY(codec::try_write_pretty(record));
    return write_own_file(data_folder / kUnityImportFailuresFile, text + "\n");
}

bool marker_present(std::string_view project_path) {
    struct stat st{};
    auto marker = std::filesystem::path(std::string(project_path)) / ".zembrook" / "unity-import-job.json";
    return ::stat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::filesystem::path> unity_asset_store_cache_folder() {
    if (const char* env = std::getenv("ASSETSTORE_CACHE_PATH"); env != nullptr && *env != '\0' && is_folder(env))
        return std::filesystem::path(env);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        auto folder = std::filesystem::path(home) / ".local" / "share" / "unity3d" / "Asset Store-5.x";
        if (is_folder(folder)) return folder;
    }
    return std::nullopt;
}

bool path_is_inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto f = file.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part) {
        if (part->empty()) continue;  // a trailing slash
        if (f == file.end() || *f != *part) return false;
        ++f;
    }
    return true;
}

Result<std::optional<PickedUnityPackage>> pick_unity_package_body(attachments::FileDialogs& dialogs) {
    auto cache = unity_asset_store_cache_folder();
    attachments::FileDialogRequest request;
    request.kind = "file";
    request.title = "Import Unity package";
    if (cache) request.start_folder = cache->string();
    request.filters.push_back({"Unity packages", {"unitypackage"}});
    auto chosen = TRY(attachments::show_file_dialog(dialogs, std::move(request)));
    if (chosen.empty() || chosen.front().empty()) return std::nullopt;
    const std::filesystem::path& path = chosen.front();
    return PickedUnityPackage{cache.has_value() && path_is_inside(path, *cache), utf8_lossy(path.string())};
}

Status record_failed_unity_import(const std::filesystem::path& data_folder, std::string_view folder_path) {
    auto root = TRY(open_project_root(folder_path));
    auto record = read_failures(data_folder);
    std::erase_if(record.failures, [&](const FailedUnityImport& f) { return f.folder_path == root.path; });
    record.failures.push_back({root.path, format_file_identity_key(root.identity)});
    if (record.failures.size() > kUnityImportFailuresMaxEntries)
        record.failures.erase(record.failures.begin(),
                              record.failures.end() - static_cast<std::ptrdiff_t>(kUnityImportFailuresMaxEntries));
    return write_failures(data_folder, record);
}

Status delete_failed_unity_import_body(const std::filesystem::path& data_folder, std::string_view project_path) {
    const std::string refused = "not_a_failed_unity_import: " + std::string(project_path);
    if (project_path.find('\0') != std::string_view::npos || !marker_present(project_path)) return fail(refused);
    auto record = read_failures(data_folder);
    auto entry = std::find_if(record.failures.begin(), record.failures.end(),
                              [&](const FailedUnityImport& f) { return f.folder_path == project_path; });
    if (entry == record.failures.end()) return fail(refused);
    auto identity = parse_file_identity_key(entry->identity);
    if (!identity) return fail(refused);

    // The folder must still be the one recorded, reached without a link,
    // and still hold the marker as a regular file of its own.
    struct stat st{};
    const std::string c_path(project_path);
    if (::lstat(c_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(refused);
    auto root = open_project_root_checked(project_path, *identity);
    if (!root) return fail(refused);
    if (!read_rooted_file_identity(*root, kMarker)) return fail(refused);

    const std::filesystem::path path(c_path);
    auto parent = open_project_root(path.parent_path().string());
    if (!parent) return fail(std::string(project_path) + ": " + parent.error());
    if (auto emptied = remove_rooted_tree_cancellable(*root, {}); !emptied)
        return fail(std::string(project_path) + ": " + emptied.error());
    if (auto removed = remove_rooted_directory_checked(*parent, path.filename().string(), root->identity); !removed)
        return fail(std::string(project_path) + ": " + removed.error());

    std::erase_if(record.failures, [&](const FailedUnityImport& f) { return f.folder_path == project_path; });
    // The folder is gone either way; a stale entry only ever refuses.
    (void)write_failures(data_folder, record);
    return {};
}

}  // namespace zembrook::engines

// The codecs of the records unity_imports.hpp declares.
namespace zembrook::engines {
ZEMBROOK_RECORD_CODEC(PickedUnityPackage);
}  // namespace zembrook::engines
