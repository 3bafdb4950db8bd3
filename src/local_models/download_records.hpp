#pragma once
// The local models' own record files in the "local-models" folder of the
// data folder: the download queue ("downloads.json", `Record`), the folders
// picked for downloads ("download-folders.json", `PickedFolders`) and the
// choices for the list of models found on this machine ("found.json",
// `Settings`). The local models are their only reader and writer.
//
// The files are written indented by two spaces, keys in declaration order,
// every optional value written (none as null). Reading follows the record
// rules: undeclared keys skipped, repeated keys and missing required keys
// refused, the positional array form accepted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "codec/asset_answers.hpp"
#include "codec/path_codec.hpp"
#include "codec/record.hpp"
#include "codec/tagged.hpp"

namespace zembrook::local_models {

// ---- a download's phase -----------------------------------------------------

// Who paused a download, and why the program did (declared with the kit's
// shared answers, where the page's commands meet them too).
using PausedBy = codec::DownloadPausedBy;
using PauseReason = codec::DownloadPauseReason;

enum class FailClass { network, space, checksum, not_found, windows_blocked };
ZEMBROOK_ENUM(FailClass,
    {FailClass::network, "network"},
    {FailClass::space, "space"},
    {FailClass::checksum, "checksum"},
    {FailClass::not_found, "not_found"},
    {FailClass::windows_blocked, "windows_blocked"});

// The facts of a failed download that the page shows, and the text its
// "Copy details" button copies.
struct FailDetail {
    std::string reason;
    std::optional<std::uint16_t> http_status;
    std::optional<std::string> file;
    std::optional<std::string> drive;
    std::optional<std::uint64_t> free_bytes;
    std::optional<std::uint64_t> needed_bytes;
    std::optional<std::string> suggested_drive;
    std::optional<std::string> suggested_folder;
    std::optional<std::string> folder;
    std::optional<std::string> os_error;
    std::optional<std::string> expected_sha256;
    std::optional<std::string> actual_sha256;
    std::string copy_details;
    friend bool operator==(const FailDetail&, const FailDetail&) = default;
};
ZEMBROOK_RECORD(FailDetail,
    required<&R::reason>("reason"),
    optional_null<&R::http_status>("httpStatus"),
    optional_null<&R::file>("file"),
    optional_null<&R::drive>("drive"),
    optional_null<&R::free_bytes>("freeBytes"),
    optional_null<&R::needed_bytes>("neededBytes"),
    optional_null<&R::suggested_drive>("suggestedDrive"),
    optional_null<&R::suggested_folder>("suggestedFolder"),
    optional_null<&R::folder>("folder"),
    optional_null<&R::os_error>("osError"),
    optional_null<&R::expected_sha256>("expectedSha256"),
    optional_null<&R::actual_sha256>("actualSha256"),
    required<&R::copy_details>("copyDetails"));
ZEMBROOK_RECORD_IN_SOURCE(FailDetail);

struct Queued {
    friend bool operator==(const Queued&, const Queued&) = default;
};
ZEMBROOK_VARIANT_RECORD(Queued, "DownloadState::Queued");

struct Downloading {
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
ZEMBROOK_VARIANT_RECORD(Downloading, "DownloadState::Downloading");

struct Paused {
    PausedBy by = PausedBy::developer;
    std::optional<PauseReason> reason;     // none when the person paused it
    std::optional<std::uint64_t> retry_at_ms;  // when the program tries again by itself
    std::uint32_t attempts = 0;
    std::optional<std::string> last_error;
    friend bool operator==(const Paused&, const Paused&) = default;
};
ZEMBROOK_VARIANT_RECORD(Paused, "DownloadState::Paused",
    required<&R::by>("by"),
    optional_null<&R::reason>("reason"),
    optional_null<&R::retry_at_ms>("retryAtMs"),
    required<&R::attempts>("attempts"),
    optional_null<&R::last_error>("lastError"));

struct Verifying {
    friend bool operator==(const Verifying&, const Verifying&) = default;
};
ZEMBROOK_VARIANT_RECORD(Verifying, "DownloadState::Verifying");

struct Failed {
    FailClass fail_class = FailClass::network;
    FailDetail detail;
    friend bool operator==(const Failed&, const Failed&) = default;
};
ZEMBROOK_VARIANT_RECORD(Failed, "DownloadState::Failed",
    required<&R::fail_class>("class"),
    required<&R::detail>("detail"));

struct Finished {
    friend bool operator==(const Finished&, const Finished&) = default;
};
ZEMBROOK_VARIANT_RECORD(Finished, "DownloadState::Finished");

// The phase of a download, written as one object whose `phase` names it.
struct DownloadState : std::variant<Queued, Downloading, Paused, Verifying, Failed, Finished> {
    using variant::variant;
};
ZEMBROOK_TAGGED(DownloadState, "phase", "queued", "downloading", "paused", "verifying", "failed", "finished");

// ---- downloads.json ---------------------------------------------------------

struct FileEntry {
    std::string path;  // in the repository
    std::uint64_t size_bytes = 0;
    std::string sha256;  // the digest the file must have
    std::optional<std::string> role;
    std::uint64_t done_bytes = 0;  // received so far
    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};
ZEMBROOK_RECORD(FileEntry,
    required<&R::path>("path"),
    required<&R::size_bytes>("sizeBytes"),
    required<&R::sha256>("sha256"),
    optional_null<&R::role>("role"),
    required<&R::done_bytes>("doneBytes"));
ZEMBROOK_RECORD_IN_SOURCE(FileEntry);

struct Download {
    std::string id;
    std::string name;
    std::optional<std::string> variant;
    std::string repo;
    std::string commit;
    std::optional<std::string> catalogue_id;
    std::filesystem::path folder;  // the destination
    std::vector<FileEntry> files;
    DownloadState state;
    std::uint64_t added_at_ms = 0;
    std::optional<std::uint64_t> finished_at_ms;
    friend bool operator==(const Download&, const Download&) = default;
};
ZEMBROOK_RECORD(Download,
    required<&R::id>("id"),
    required<&R::name>("name"),
    optional_null<&R::variant>("variant"),
    required<&R::repo>("repo"),
    required<&R::commit>("commit"),
    optional_null<&R::catalogue_id>("catalogueId"),
    required<&R::folder>("folder"),
    required<&R::files>("files"),
    required<&R::state>("state"),
    required<&R::added_at_ms>("addedAtMs"),
    optional_null<&R::finished_at_ms>("finishedAtMs"));
ZEMBROOK_RECORD_IN_SOURCE(Download);

// The queue, in the order the local models keep it, and the speed limit.
struct Record {
    std::vector<Download> downloads;
    std::optional<std::uint64_t> speed_limit_bytes_per_second;  // none: no limit
    friend bool operator==(const Record&, const Record&) = default;
};
ZEMBROOK_RECORD(Record,
    required<&R::downloads>("downloads"),
    optional_null<&R::speed_limit_bytes_per_second>("speedLimitBytesPerSecond"));
ZEMBROOK_RECORD_IN_SOURCE(Record);

// ---- download-folders.json and found.json -------------------------------------

struct PickedFolders {
    std::vector<std::string> folders;  // in the order they were added
    friend bool operator==(const PickedFolders&, const PickedFolders&) = default;
};
ZEMBROOK_RECORD(PickedFolders, required<&R::folders>("folders"));
ZEMBROOK_RECORD_IN_SOURCE(PickedFolders);

struct Settings {
    std::vector<std::string> folders;  // extra folders searched for models
    std::vector<std::string> hidden;   // found models taken off the list
    friend bool operator==(const Settings&, const Settings&) = default;
};
ZEMBROOK_RECORD(Settings, required<&R::folders>("folders"), required<&R::hidden>("hidden"));
ZEMBROOK_RECORD_IN_SOURCE(Settings);

// ---- the files ----------------------------------------------------------------

inline constexpr std::string_view kDownloadsFile = "downloads.json";
inline constexpr std::string_view kDownloadFoldersFile = "download-folders.json";
inline constexpr std::string_view kFoundFile = "found.json";
// Larger files are not read: a queue of thousands of downloads stays far below.
inline constexpr std::size_t kRecordFileLimit = 16 * 1024 * 1024;

// What reading a record file gave: the record, or why there is none. A
// missing file is `absent`; one that cannot be read or does not decode is
// `damaged` (its error kept for diagnostics, never shown to the person).
template <class T>
struct RecordFile {
    T record{};
    bool absent = false;
    std::optional<std::string> damaged;
};

// Reads the file whole and decodes it. A missing, unreadable or undecodable
// file gives the record's empty value (an empty queue and no limit, no
// folders, both lists empty). A damaged file is moved aside to
// "<name>.damaged" (replacing an earlier one) so that the next replacement
// does not destroy what could still be recovered by hand.
RecordFile<Record> load_downloads(const std::filesystem::path& file);
RecordFile<PickedFolders> load_picked_folders(const std::filesystem::path& file);
RecordFile<Settings> load_found_settings(const std::filesystem::path& file);
// The same read for a look from outside the local models (the storage page):
// nothing is moved.
RecordFile<PickedFolders> read_picked_folders(const std::filesystem::path& file);

// Replaces the file with the record: its folder is made (0700) when missing,
// the record encoded, and the bytes written through a private temporary
// sibling of its own name, synced, renamed over the target, the folder
// synced. Errors (no space after the colon): "local_models_record_folder_missing"
// (a target without a folder), "local_models_record_folder:<reason>",
// "local_models_record_encode:<message>" (a folder path that is not
// UTF-8), "local_models_record_write:<reason>". On failure the previous
// file stays as it was.
Status replace_downloads(const std::filesystem::path& file, const Record& record);
Status replace_picked_folders(const std::filesystem::path& file, const PickedFolders& record);
Status replace_found_settings(const std::filesystem::path& file, const Settings& record);

}  // namespace zembrook::local_models
