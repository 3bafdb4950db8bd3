#include "projects/template_unpack.hpp"

#include <fcntl.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "codec/json.hpp"
#include "compat/project_records.hpp"
#include "engines/project_backup.hpp"
#include "engines/project_zip.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/exclusive_file.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::projects {
namespace {

constexpr std::string_view kFailed = "template_unpack_failed: ";

std::string failed(std::string_view reason) { return std::string(kFailed) + std::string(reason); }
std::string not_a_zip(std::string_view reason) {
    return failed("The template did not open (" + std::string(reason) + ").");
}
std::string did_not_unpack(std::string_view name, std::string_view reason) {
    return failed(std::string(name) + " did not unpack (" + std::string(reason) + ").");
}
std::string is_link(std::string_view name) { return "template_unpack_unsafe: " + std::string(name) + " is a link."; }
std::string not_plain(std::string_view name) {
    return "template_unpack_unsafe: " + std::string(name) + " is not a plain file.";
}
std::string outside(std::string_view name) {
    return "template_unpack_unsafe: " + std::string(name) + " would land outside the game's folder.";
}

constexpr engines::ZipWording kTemplateWording{
    failed, not_a_zip, failed, failed, did_not_unpack, is_link, not_plain, outside,
    "template_unpack_unsafe: The template would unpack to more than Zembrook allows."};

bool holds_top_project_godot(const engines::ZipPlan& plan) {
    for (const auto& entry : plan.entries)
        if (!entry.folder && entry.components.size() == 1 && entry.components.front() == "project.godot") return true;
    return false;
}

std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& part : components) {
        if (!path.empty()) path += '/';
        path += part;
    }
    return path;
}

Status write_entry(const ProjectRootHandle& root, const engines::ZipPlanEntry& entry, engines::ZipEntrySource& source) {
    // Folders come into being as parents of files.
    if (entry.folder) return {};
    auto written =
        write_rooted_file_new_from_source(root, joined(entry.components), source, {}, NewFileSync::none);
    if (written) return {};
    if (source.failure()) return fail(*source.failure());
    if (written.error().starts_with("project_rooted_write_new_failed"))
        return fail(did_not_unpack(entry.name, written.error()));
    // Making the file or its folders: a name twice ends here.
    return fail(failed(written.error()));
}

Result<std::string> project_record(bool is_3d, const TemplateCreateRequest& request) {
    codec::Json::Object origin;
    origin["id"] = codec::Json(request.id);
    origin["name"] = codec::Json(request.name);
    codec::Json::Object record;
    record["schemaVersion"] = codec::Json(std::string(compat::kProjectRecordSchema));
    record["worldKind"] = codec::Json(is_3d ? "3d" : "2d");
    record["template"] = codec::Json(std::move(origin));
    return compat::serialize_stage_project_record(codec::Json(std::move(record)));
}

}  // namespace

Status unpack_template(const std::filesystem::path& archive, const std::filesystem::path& project_folder,
                       const FilesystemIdentity& folder_identity, bool is_3d, const TemplateCreateRequest& request) {
    // The archive is the program's own cache file: a link at its name is
    // not followed.
    UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(failed(last_os_error()));
    auto zip = TRY(engines::zip_file_from_fd(std::move(fd), kTemplateWording));
    auto plan = TRY(engines::plan_zip(zip, kTemplateWording));
    // The archive is not flattened, so a project one folder down is no
    // project here; refused before anything is written.
    if (!holds_top_project_godot(plan)) return fail(failed("The template holds no project.godot."));

    auto root = TRY(open_project_root_checked(project_folder.string(), folder_identity));
    TRY_STATUS(engines::check_zip_free_space(plan, root.fd.get(), kTemplateWording));
    TRY_STATUS(engines::copy_zip_plan(zip, plan, kTemplateWording, {},
                                      [&root](const engines::ZipPlanEntry& entry, engines::ZipEntrySource& source) {
                                          return write_entry(root, entry, source);
                                      }));
    TRY(engines::pin_project_engine_version(root));
    const std::string record = TRY(project_record(is_3d, request));
    return write_rooted_file_atomic(root, compat::kProjectRecordPath, record, AtomicWriteMode::Replace);
}

}  // namespace zembrook::projects
