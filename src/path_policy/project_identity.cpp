#include "path_policy/project_identity.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "codec/record.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/rooted_errors.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

// The record as this layer reads it: exactly its three members.
struct ProjectIdentityRecord {
    std::string schema_version;
    std::string project_id;
    std::string surface;
};
ZEMBROOK_STRICT_RECORD(ProjectIdentityRecord, required<&R::schema_version>("schemaVersion"),
                       required<&R::project_id>("projectId"), required<&R::surface>("surface"));

// Any record, for its "projectId" alone.
struct ProjectIdOnly {
    std::optional<std::string> project_id;
};
ZEMBROOK_RECORD(ProjectIdOnly, optional_null<&R::project_id>("projectId"));

// The record's text when it is a JSON object, or none.
std::optional<std::string> read_record_text(const ProjectRootHandle& handle) {
    auto bytes = read_rooted_file(handle, kProjectIdentityRecordPath, kProjectIdentityRecordLimit);
    if (!bytes) return std::nullopt;
    std::string_view text = trim_whitespace(*bytes);
    if (text.empty() || text.front() != '{') return std::nullopt;
    return std::move(*bytes);
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool validate_project_id(std::string_view id) {
    if (id.size() < 8 || id.size() > 80 || id.substr(0, 4) != "zbp_") return false;
    bool any_alnum = false;
    for (char c : id.substr(4)) {
        if (is_ascii_alnum(c)) {
            any_alnum = true;
        } else if (c != '-') {
            return false;
        }
    }
    return any_alnum;
}

std::optional<std::string> read_project_identity(const ProjectRootHandle& handle) {
    auto text = read_record_text(handle);
    if (!text) return std::nullopt;
    auto record = codec::read<ProjectIdentityRecord>(*text);
    if (!record || record->schema_version != "zembrook.localProjectIdentity.v1" ||
        record->surface != "local_native_linux_x86_64" || !validate_project_id(record->project_id)) {
        return std::nullopt;
    }
    return std::move(record->project_id);
}

std::optional<std::string> read_project_id_unchecked(const ProjectRootHandle& handle) {
    auto text = read_record_text(handle);
    if (!text) return std::nullopt;
    auto record = codec::read<ProjectIdOnly>(*text);
    if (!record || !record->project_id || trim_whitespace(*record->project_id).empty()) return std::nullopt;
    return std::move(record->project_id);
}

Result<bool> probe_project_godot_file(const ProjectRootHandle& handle) {
    struct stat st {};
    if (::fstatat(handle.fd.get(), "project.godot", &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        return fail(rooted_os_error("project_rooted_scan_stat_failed", errno));
    }
    return S_ISREG(st.st_mode);
}

}  // namespace zembrook
