#pragma once
// A verified template archive written into the new, empty folder of a game
// made from it, then made the program's: its engine version pinned and the
// local project record (".zembrook-project.json": schema, world kind, the
// template's id and name) written in place of any the template brought.
//
// The whole archive is checked before anything is written, by the one plan
// check of engines/project_zip.hpp (no links, devices or names that leave
// the folder, the entry, size and ratio limits, free space), and
// "project.godot" must sit at its top. The folder is bound first, against
// the identity recorded when it was made, and every file is created new
// through that binding, so a folder swapped for a link meanwhile is refused
// instead of written through. Empty folders of the archive are not made; the
// archive's permission bits are not applied.
//
// A failure stops at once and leaves what was written: the caller removes
// the whole half-made folder.

#include <filesystem>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "projects/template_request.hpp"

namespace zembrook::projects {

// Errors: "template_unpack_failed: ..." (the archive did not open or read,
// "The template holds no project.godot.", "<name> did not unpack (...)."),
// "template_unpack_unsafe: <name> is a link.", "... would land outside the
// game's folder.", "... is not a plain file.", "template_unpack_unsafe: The
// template would unpack to more than Zembrook allows.";
// "project_root_identity_platform_mismatch" and the binding's errors; the
// engine pin's and the record write's errors unchanged.
Status unpack_template(const std::filesystem::path& archive, const std::filesystem::path& project_folder,
                       const FilesystemIdentity& folder_identity, bool is_3d, const TemplateCreateRequest& request);

}  // namespace zembrook::projects
