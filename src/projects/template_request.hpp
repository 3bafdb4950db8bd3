#pragma once
// One catalogue template as the page asks for a game made from it.

#include <string>
#include <string_view>

#include "codec/command_requests.hpp"

namespace zembrook::projects {

// The record is the shared one the page's declarations are made from:
// 1 to 64 of a-z, 0-9, "-" for the id and version; the sha256 as 64
// lower-case hex digits, compared as text; the archive's path on the cloud
// service, below "v1/templates/"; the world kind "2d" or "3d".
using TemplateCreateRequest = codec::TemplateCreateRequest;

// The rule of a template's id and version: 1 to 64 characters, each a-z,
// 0-9 or "-". Both name files of the template cache, so nothing else passes.
inline bool is_template_id(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace zembrook::projects
