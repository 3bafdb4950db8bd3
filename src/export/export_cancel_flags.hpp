#pragma once
// The cancel flags of running release exports: one process-wide list, one
// flag per export, so that cancelling stops every release export at once.
//
// Today nothing registers a flag (the release export run is not built) and
// nothing raises them (neither is its cancel command); the list is ready
// for both.

#include <atomic>
#include <cstddef>
#include <memory>

namespace zembrook {

using ExportCancelFlag = std::shared_ptr<std::atomic<bool>>;

// An export's place in the list, held for as long as the export's work
// runs: destroying it (the work ended, or was dropped unfinished) takes its
// flag out of the list, found by identity. Moved, never copied.
class ReleaseExportCancelRegistration {
public:
    explicit ReleaseExportCancelRegistration(ExportCancelFlag flag) : flag_(std::move(flag)) {}
    ReleaseExportCancelRegistration(ReleaseExportCancelRegistration&& other) noexcept = default;
    ReleaseExportCancelRegistration& operator=(ReleaseExportCancelRegistration&& other) noexcept;
    ReleaseExportCancelRegistration(const ReleaseExportCancelRegistration&) = delete;
    ReleaseExportCancelRegistration& operator=(const ReleaseExportCancelRegistration&) = delete;
    ~ReleaseExportCancelRegistration();

    // The shared flag; it stays readable after the registration ends.
    const ExportCancelFlag& flag() const { return flag_; }
    bool cancelled() const { return flag_ && flag_->load(); }

private:
    void release();
    ExportCancelFlag flag_;
};

// A new flag, false, already in the list.
ReleaseExportCancelRegistration register_release_export_cancel_flag();

// Raises every flag in the list; answers how many there were.
std::size_t raise_release_export_cancel_flags();

// How many exports are registered now.
std::size_t registered_release_export_cancel_flags();

}  // namespace zembrook
