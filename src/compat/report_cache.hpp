#pragma once
// Reports of recent folder scans. Opening a folder as a game scans it while
// the person looks at its card; creating the chat for it moments later would
// scan it again. A report stored by a scan is served again only while it is
// young (below the caller's age limit), the folder is still the same folder
// (device and inode) and its own modification time, read when the lookup
// runs, is exactly the one read before the scan, so adding, removing or
// renaming a child of the folder makes the next look scan anew.
//
// The cache holds whatever report type it is made for and copies it in and
// out whole; it knows nothing of what a report says.
//
// C++ locks are never left broken by a thread that failed holding them (the
// guard releases them while unwinding), so every lookup and store takes the
// lock as it is.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "engines/folder_checks.hpp"

namespace zembrook::compat {

// A folder's modification time, to the nanosecond.
struct FolderModifiedTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FolderModifiedTime&) const = default;
};

// The metadata of `path`, links followed; nothing when it cannot be read.
std::optional<FolderModifiedTime> read_folder_modified_time(const std::string& path);

using ReportClock = std::chrono::steady_clock;

// The age limit of a scan asking to reuse an open scan's report.
inline constexpr std::chrono::seconds kScanReuseAge{60};
// Entries this old or older are dropped by the next store.
inline constexpr std::chrono::seconds kReportSweepAge{900};

template <class Report>
class ReportCache {
public:
    using Now = std::function<ReportClock::time_point()>;

    explicit ReportCache(Now now = &ReportClock::now) : now_(std::move(now)) {}

    // A copy of the report stored for the folder, served only when the stored
    // identity is the folder's, the entry is younger than `age_limit`, and
    // the stored and present modification times are both known and equal.
    std::optional<Report> lookup(const engines::SelectedFolder& folder, ReportClock::duration age_limit) const {
        std::lock_guard lock(lock_);
        auto it = entries_.find(std::filesystem::path(folder.path));
        if (it == entries_.end()) return std::nullopt;
        const Entry& entry = it->second;
        if (entry.device != folder.device || entry.inode != folder.inode) return std::nullopt;
        if (now_() - entry.stored_at >= age_limit) return std::nullopt;
        if (!entry.modified) return std::nullopt;
        // Read under the lock, so a store racing this lookup cannot pair an
        // older time with a newer report.
        auto present = read_folder_modified_time(folder.path);
        if (!present || *present != *entry.modified) return std::nullopt;
        return entry.report;
    }

    // Drops the entries 900 seconds old or older, then keeps the report under
    // the folder's canonical path, replacing an older one. An unknown
    // modification time is kept too: such an entry never serves.
    void store(const engines::SelectedFolder& folder, std::optional<FolderModifiedTime> modified,
               const Report& report) {
        std::lock_guard lock(lock_);
        const auto now = now_();
        std::erase_if(entries_, [now](const auto& item) {
            return std::chrono::duration_cast<std::chrono::seconds>(now - item.second.stored_at) >= kReportSweepAge;
        });
        entries_.insert_or_assign(std::filesystem::path(folder.path),
                                  Entry{folder.device, folder.inode, modified, now, report});
    }

    std::size_t size() const {
        std::lock_guard lock(lock_);
        return entries_.size();
    }

private:
    struct Entry {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::optional<FolderModifiedTime> modified;
        ReportClock::time_point stored_at;
        Report report;
    };

    Now now_;
    mutable std::mutex lock_;  // guards entries_
    // Keyed by canonical path, compared component by component.
    std::map<std::filesystem::path, Entry> entries_;
};

}  // namespace zembrook::compat
