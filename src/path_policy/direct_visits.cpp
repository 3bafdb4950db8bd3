#include "path_policy/direct_visits.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/io_hooks.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr int kVisitDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

Result<std::vector<std::string>> collect_names(const ProjectRootHandle& folder,
                                               const std::function<bool(std::string_view)>& keep) {
    std::vector<std::string> kept;
    TRY(visit_rooted_directory(folder, [&](std::string_view name) -> Result<VisitStep> {
        if (keep(name)) kept.emplace_back(name);
        return VisitStep::Continue;
    }));
    return kept;
}

// A failed lookup with the errno behind it (0 for a refused identity).
struct LookupFailure {
    std::string text;
    int errnum = 0;
};

// Whether the folder `name` below "publications" holds a recovery record,
// as the optional length read would answer it.
[[nodiscard]] std::expected<bool, LookupFailure> recovery_record_in(const ProjectRootHandle& publications,
                                                                   const char* name) {
    UniqueFd dir(::openat(publications.fd.get(), name, kVisitDirFlags));
    if (!dir) {
        int err = errno;
        return std::unexpected(LookupFailure{rooted_os_error("project_rooted_directory_open_failed", err), err});
    }
    struct stat st {};
    if (::fstatat(dir.get(), "generated-asset.recovery.json", &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        if (err == ENOENT) return false;
        return std::unexpected(LookupFailure{rooted_os_error("project_rooted_optional_length_failed", err), err});
    }
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || st.st_dev != publications.device || st.st_uid != ::geteuid() ||
        st.st_nlink != 1) {
        return std::unexpected(LookupFailure{"project_rooted_optional_length_identity_invalid", 0});
    }
    return true;
}

}  // namespace

Result<bool> visit_rooted_directory(const ProjectRootHandle& folder, const DirectVisitor& visitor) {
    UniqueFd fd(::openat(folder.fd.get(), ".", kVisitDirFlags));
    if (!fd) return fail(root_dup_failed(errno));
    DirStream dir = open_dir_stream(std::move(fd));
    if (!dir) return fail(rooted_os_error("project_rooted_direct_visit_open_failed", errno));
    while (true) {
        errno = 0;
        struct dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        auto step = visitor(entry->d_name);
        if (!step) return fail(with_scan_close_failure(std::move(step.error()), dir.close_checked()));
        if (*step == VisitStep::Stop) {
            if (int err = dir.close_checked(); err != 0) {
                return fail(rooted_os_error("project_rooted_direct_visit_close_failed", err));
            }
            return true;
        }
    }
    if (errno != 0) return fail(rooted_os_error("project_rooted_direct_visit_read_failed", errno));
    if (int err = dir.close_checked(); err != 0) return fail(rooted_os_error("project_rooted_direct_visit_close_failed", err));
    struct stat held {};
    if (::fstat(folder.fd.get(), &held) != 0) return fail(root_binding_held_read_failed(errno));
    if (held.st_dev != folder.device || held.st_ino != folder.inode) return fail("project_root_binding_held_changed");
    return false;
}

Result<std::vector<std::string>> list_stale_skill_folders(const ProjectRootHandle& skills_folder,
                                                          const std::vector<std::string>& current) {
    return collect_names(skills_folder, [&](std::string_view name) {
        return is_valid_utf8(name) && name.size() >= 9 && starts_with(name, "zembrook-") &&
               std::find(current.begin(), current.end(), name) == current.end();
    });
}

Result<std::vector<std::string>> list_history_purge_folders(const ProjectRootHandle& folder) {
    return collect_names(folder, [](std::string_view name) {
        return is_valid_utf8(name) && starts_with(name, ".director-history-purge-");
    });
}

Result<bool> find_generated_recovery_record(const ProjectRootHandle& handle) {
    auto publications = TRY(stat_rooted_child(handle, "publications"));
    if (!publications) return false;
    bool found = false;
    std::optional<std::string> first_failure;
    TRY(visit_rooted_directory(*publications, [&](std::string_view name) -> Result<VisitStep> {
        std::string c_name(name);
        auto record = recovery_record_in(*publications, c_name.c_str());
        if (record && *record) {
            found = true;
            return VisitStep::Stop;
        }
        // Only absence is passed over, told by its number: other failures
        // (not a folder, no descriptors left, ...) must not read as "none".
        if (!record && record.error().errnum != ENOENT && !first_failure) first_failure = record.error().text;
        return VisitStep::Continue;
    }));
    if (found) return true;
    if (first_failure) return fail(std::move(*first_failure));
    return false;
}

DirListingStep next_bounded_dir_entry(DIR* dir, DirListingBudget& budget, std::uint16_t incident_bit,
                                      DirListingReport& report) {
    auto incident = [&] {
        report.incident_flags |= incident_bit;
        if (report.incident_count < 9999) ++report.incident_count;
    };
    while (true) {
        if (budget.cut_short) return DirListingCutShort{};
        if (budget.entries_read >= budget.entry_budget || io_hooks().now() >= budget.deadline) {
            budget.cut_short = true;
            incident();
            report.incident_flags |= kListingCutShortFlag;
            return DirListingCutShort{};
        }
        ++budget.entries_read;
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno == 0) return DirListingEnd{};
            incident();
            return DirListingCutShort{};
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        return std::string(entry->d_name);
    }
}

std::optional<std::string> portable_relative_path(std::string_view relative) {
    auto components = split_rooted_relative_path(relative);
    if (!components || components->empty()) return std::nullopt;
    std::string text;
    for (const auto& component : *components) {
        if (!is_valid_utf8(component)) return std::nullopt;
        if (!text.empty()) text += '/';
        text += component;
    }
    return text;
}

std::string make_generated_recovery_invalid_error() { return "asset_library_generated_recovery_invalid"; }
std::string make_generated_recovery_invalid_error(const std::string&) { return make_generated_recovery_invalid_error(); }
std::string make_retention_pending_error() { return "asset_library_prepared_generation_retention_pending"; }
std::string make_retention_pending_error(const Status& gathered) {
    if (!gathered) return gathered.error();
    return make_retention_pending_error();
}
std::string make_receipt_expiry_invalid_error() { return "local_asset_publication_receipt_expiry_invalid"; }

}  // namespace zembrook
