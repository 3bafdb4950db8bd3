#include "path_policy/project_identity.hpp"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "path_policy/bounded_read.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/utf8_text.hpp"

namespace zembrook {
namespace {

// The record's top-level object, or none. Repeated keys are refused: a
// record that names a member twice has no single meaning.
std::optional<nlohmann::json> read_record(const ProjectRootHandle& handle) {
    auto bytes = read_rooted_file(handle, kProjectIdentityRecordPath, kProjectIdentityRecordLimit);
    if (!bytes) return std::nullopt;
    bool repeated = false;
    std::vector<std::set<std::string>> seen;
    auto watch = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) seen.emplace_back();
        if (event == Event::object_end && !seen.empty()) seen.pop_back();
        if (event == Event::key && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second) {
            repeated = true;
        }
        return true;
    };
    auto value = nlohmann::json::parse(*bytes, watch, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated || !value.is_object()) return std::nullopt;
    return value;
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
    auto record = read_record(handle);
    if (!record || record->size() != 3) return std::nullopt;
    auto string_member = [&](const char* key) -> const std::string* {
        auto it = record->find(key);
        if (it == record->end() || !it->is_string()) return nullptr;
        return it->get_ptr<const std::string*>();
    };
    const std::string* schema = string_member("schemaVersion");
    const std::string* id = string_member("projectId");
    const std::string* surface = string_member("surface");
    if (schema == nullptr || id == nullptr || surface == nullptr) return std::nullopt;
    if (*schema != "zembrook.localProjectIdentity.v1" || *surface != "local_native_linux_x86_64") return std::nullopt;
    if (!validate_project_id(*id)) return std::nullopt;
    return *id;
}

std::optional<std::string> read_project_id_unchecked(const ProjectRootHandle& handle) {
    auto record = read_record(handle);
    if (!record) return std::nullopt;
    auto it = record->find("projectId");
    if (it == record->end() || !it->is_string()) return std::nullopt;
    const auto& id = it->get_ref<const std::string&>();
    if (trim_whitespace(id).empty()) return std::nullopt;
    return id;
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
