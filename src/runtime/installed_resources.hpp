#pragma once
// The installed runtime resources: the folder beside the program that holds
// node, the coordinator and the other pinned resources. Loading it proves
// that the folder's "resource-lock.json" is byte for byte the lock this
// build carries; every file is then handed out only after it was checked
// against its pin, opened beneath the held folder without following links.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "runtime/resource_lock.hpp"

namespace zembrook {

// What identifies a file's content without reading it: if any of these
// changed, the file may have changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t links = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;
    std::uint32_t mode = 0;

    bool operator==(const FileIdentity&) const = default;
};

class InstalledResources {
public:
    InstalledResources(InstalledResources&&) noexcept;
    InstalledResources& operator=(InstalledResources&&) noexcept;
    InstalledResources(const InstalledResources&) = delete;
    InstalledResources& operator=(const InstalledResources&) = delete;
    ~InstalledResources();

    const std::filesystem::path& folder() const { return folder_; }
    const ResourceLock& lock() const { return lock_; }
    int folder_fd() const { return folder_fd_; }
    std::uint64_t folder_device() const { return device_; }
    std::uint64_t folder_inode() const { return inode_; }

private:
    friend Result<InstalledResources> load_installed_resources_with_lock(const std::filesystem::path&, std::string_view);
    InstalledResources(std::filesystem::path folder, ResourceLock lock, int fd, std::uint64_t device,
                       std::uint64_t inode);

    std::filesystem::path folder_;
    ResourceLock lock_;
    int folder_fd_ = -1;  // read-only directory descriptor, closed with the record
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// Loads the folder against the lock this build carries.
Result<InstalledResources> load_installed_resources(const std::filesystem::path& folder);

// The same against a given lock text (a folder staged for a test).
Result<InstalledResources> load_installed_resources_with_lock(const std::filesystem::path& folder,
                                                              std::string_view lock_text);

// The checks of the lock's own content that loading relies on: its identity
// and the coordinator records. Errors: "resource_lock_identity_mismatch",
// "resource_lock_coordinator_binding_mismatch" and the form errors.
Status validate_resource_lock(const ResourceLock& lock);

struct VerifiedPinnedFile {
    std::filesystem::path resources_folder;
    std::string installed_path;
    std::string sha256;
    std::uint64_t folder_device = 0;
    std::uint64_t folder_inode = 0;
    FileIdentity identity;  // as seen when the file was opened
};

struct PinnedComponentFile {
    VerifiedPinnedFile file;
    std::filesystem::path path;  // resources folder joined with the installed path
};

// Checks one file beneath the folder: plain relative path, single link,
// regular, the expected size and SHA-256, unchanged while it was read.
// Errors are "pinned_<label>_..." or "resource_root_...".
Result<VerifiedPinnedFile> verify_pinned_file(const InstalledResources& installed, std::string_view installed_path,
                                              std::uint64_t bytes, std::string_view sha256, std::string_view label);

// The lock's component `id`, which must be a file with a digest:
// "pinned_<label>_component_missing", "..._component_kind_invalid", "..._sha256_missing".
Result<const ResourceComponentLock*> find_file_component(const ResourceLock& lock, std::string_view id,
                                                         std::string_view label);

// Looks a file component up by id and checks it.
Result<PinnedComponentFile> verify_pinned_component(const InstalledResources& installed, std::string_view id,
                                                    std::string_view label);

// The coordinator input lock this build carries has the schema the
// director runs with: "coordinator_lock_identity_mismatch" when not.
Status check_coordinator_input_lock_schema();

// Checks the coordinator script against its pin (label "director_coordinator").
Result<PinnedComponentFile> verify_director_coordinator(const InstalledResources& installed);

// Whether a verified file is still the one that was checked (same identity,
// same folder), without reading it again.
Status recheck_pinned_file(const VerifiedPinnedFile& file, std::string_view label);

// The forms of pinned values: "pinned_<label>_path_invalid" for a path that
// is not plain, relative and "/"-separated; "pinned_<label>_sha256_invalid"
// for a digest that is not 64 lower-case hexadecimal digits.
Status check_pinned_path(std::string_view path, std::string_view label);
Status check_pinned_sha256(std::string_view sha256, std::string_view label);

Result<CoordinatorInputLock> parse_builtin_coordinator_input_lock();

}  // namespace zembrook
