#pragma once
// Listing the names directly inside one held folder, and a listing step that
// stops by itself after a budget of entries or at a deadline.

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

enum class VisitStep { Continue, Stop };
using DirectVisitor = std::function<Result<VisitStep>(std::string_view name)>;

// Hands each name (readdir order, "." and ".." left out) to the visitor,
// then proves the handle's descriptor still shows the bound folder. True
// when the visitor stopped early (the proof is then skipped).
Result<bool> visit_rooted_directory(const ProjectRootHandle& folder, const DirectVisitor& visitor);

// Names of the agent's outdated skill folders: UTF-8, "zembrook-" and at
// least 9 bytes, not among `current`.
Result<std::vector<std::string>> list_stale_skill_folders(const ProjectRootHandle& skills_folder,
                                                          const std::vector<std::string>& current);

// Leftover history-purge folders: UTF-8 names beginning ".director-history-purge-".
Result<std::vector<std::string>> list_history_purge_folders(const ProjectRootHandle& folder);

// Whether any folder of "publications" below the handle still holds this
// user's regular, singly linked "generated-asset.recovery.json".
Result<bool> find_generated_recovery_record(const ProjectRootHandle& handle);

// A listing shared across the folders of one walk, owned by the caller.
struct DirListingBudget {
    std::chrono::steady_clock::time_point deadline;
    std::uint32_t entry_budget = 0;
    std::uint32_t entries_read = 0;
    bool cut_short = false;
};
struct DirListingReport {
    std::uint16_t incident_flags = 0;
    std::uint16_t incident_count = 0;  // saturates at 9999
};
inline constexpr std::uint16_t kListingCutShortFlag = 0x200;

struct DirListingEnd {};
struct DirListingCutShort {};
using DirListingStep = std::variant<std::string, DirListingEnd, DirListingCutShort>;

// One name of `dir`, the end of the folder, or the cut-short mark. Never
// fails: every problem becomes the mark with an incident recorded.
DirListingStep next_bounded_dir_entry(DIR* dir, DirListingBudget& budget, std::uint16_t incident_bit,
                                      DirListingReport& report);

// The "/"-joined text of a relative path of plain UTF-8 names; none for an
// empty path or one with a root, "." or "..".
std::optional<std::string> portable_relative_path(std::string_view relative);

// Error texts of the asset recovery code.
std::string make_generated_recovery_invalid_error();
std::string make_generated_recovery_invalid_error(const std::string& discarded);
std::string make_retention_pending_error();
// An earlier failure is never overwritten.
std::string make_retention_pending_error(const Status& gathered);
std::string make_receipt_expiry_invalid_error();

}  // namespace zembrook
