#pragma once
// A game template's source as a link or the page may give it, normalised:
// "template:<id>", an https address of a ".zip", or an https GitHub
// repository address ("https://github.com/<owner>/<repository>").
//
// Least form: templates are not fetched yet; this is only the check that
// decides what a source may be, so that nothing else is ever held for the
// page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook::projects {

// At most 2048 bytes after trimming; nothing when refused.
std::optional<std::string> parse_template_source(std::string_view source);

// What a source names; the numbers are the ones the editor dock knows.
enum class TemplateSourceKind : std::uint8_t { catalogue_template = 0, repository = 1, zip_link = 2 };

// A catalogue template when the text begins with "template:" (as written);
// else a .zip link when, ASCII lower-cased and cut before its first "?" or
// "#", it ends in ".zip"; else a repository. Pure: no check of the rest.
TemplateSourceKind classify_template_source(std::string_view source);

}  // namespace zembrook::projects
