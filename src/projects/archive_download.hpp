#pragma once
// The one downloader of game archives (catalogue templates and shared .zip
// games) and the process-wide cancel registry through which the page stops
// one. A download streams the body into a new private file, reports progress
// on "template-download-progress", keeps to an optional size limit and
// answers the SHA-256 of what it wrote. It blocks: callers run it as a
// blocking job.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/event_bus.hpp"
#include "path_policy/stop_check.hpp"
#include "projects/template_download_progress.hpp"

namespace zembrook {

inline constexpr ipc::EventEntry kTemplateDownloadProgressEvent =
    ipc::event<TemplateDownloadProgress>("template-download-progress");

}  // namespace zembrook

namespace zembrook::projects {

// The program's own download folders, inside its data folder.
inline constexpr std::string_view kTemplateDownloadsFolder = "template-downloads";
inline constexpr std::string_view kCreatorDownloadsFolder = "creator-downloads";

// The shared-game limit: 8 GiB.
inline constexpr std::uint64_t kSharedGameDownloadLimit = 8ull << 30;

inline constexpr std::string_view kTemplateCancelled = "template_cancelled: The download was cancelled.";

struct DownloadJob {
    std::string job_id;  // names the job in progress events and in the cancel registry
    std::string url;     // fetched with GET, without any header or credential of the program
    // The new file to write: it must not exist. It is made mode 0600 and
    // never through a link, so its folder should be one of the program's
    // own (download_folder below).
    std::filesystem::path destination;
    std::optional<std::uint64_t> limit;  // bytes; none: no limit
    // Set: only https redirect targets are followed. Clear: http and https.
    // Either way at most 10 addresses are visited.
    bool https_redirects_only = false;
};

// The lower-case hexadecimal SHA-256 of the bytes written. Errors:
// "template_download_failed: <reason>" (no client, the file not made, a
// write or flush failure), "template_download_failed: The download did not
// start (<reason>)." (no connection, time-out, refused redirect),
// "template_download_failed: The server returned HTTP <status>.",
// "template_download_failed: The download stopped (<reason>)." (the partial
// file stays), "download_too_large: The file is <size>, more than Zembrook
// downloads for a project." (stated length; nothing written),
// "download_too_large: The file is larger than Zembrook downloads for a
// project." (counted; the file is deleted), kTemplateCancelled (taken from
// the registry before the file is made or after a chunk; the file is
// deleted).
Result<std::string> download_archive(ipc::AppHandle& app, const DownloadJob& job);

// The cancel registry: one set of job ids for the whole process. An id stays
// until a take removes it, so a request made while no job of that id runs
// stops the next one at its first check; callers clear a stale one with
// take_cancel before they start.
void request_cancel(std::string_view job_id);
// Removes the id and answers whether it was there.
bool take_cancel(std::string_view job_id);
// Whether the id is there, leaving it.
bool is_cancel_requested(std::string_view job_id);

// A stop check that peeks: kTemplateCancelled while a cancel for the id is
// requested (the request stays), else nothing.
StopCheck cancel_stop_check(std::string job_id);

// Sends one "template-download-progress" event to every page.
void emit_template_progress(ipc::AppHandle& app, const TemplateDownloadProgress& p);

// Makes "<data folder>/<name>" (and the data folder) the program's own:
// mode 0700, this user's, not a link. Answers its path; the error is
// create_own_folder's.
Result<std::filesystem::path> download_folder(const std::filesystem::path& data_folder, std::string_view name);

// "12.5 MB" below 1 GiB, else "8.4 GB": one decimal of MiB or GiB.
std::string download_size_text(std::uint64_t bytes);

}  // namespace zembrook::projects
