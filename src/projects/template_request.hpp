#pragma once
// One catalogue template as the page asks for a game made from it.

#include <string>
#include <string_view>

#include "codec/record.hpp"

namespace zembrook::projects {

struct TemplateCreateRequest {
    std::string id;           // 1 to 64 of a-z, 0-9, "-"
    std::string name;         // as the catalogue shows it
    std::string version;      // the id's rule
    std::string sha256;       // 64 lower-case hex digits, compared as text
    std::string archive_path; // on the cloud service, below "v1/templates/"
    std::string world_kind;   // "2d" or "3d"
};
ZEMBROOK_RECORD(TemplateCreateRequest,
    required<&R::id>("id"),
    required<&R::name>("name"),
    required<&R::version>("version"),
    required<&R::sha256>("sha256"),
    required<&R::archive_path>("archivePath"),
    required<&R::world_kind>("worldKind"));

// The rule of a template's id and version: 1 to 64 characters, each a-z,
// 0-9 or "-". Both name files of the template cache, so nothing else passes.
inline bool is_template_id(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace zembrook::projects
