#pragma once
// The payload of "template-download-progress", sent while a template is
// downloaded, its archive unpacked and the project imported.

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook {

enum class TemplateDownloadStep { download, unpack, import };
ZEMBROOK_ENUM(TemplateDownloadStep,
    {TemplateDownloadStep::download, "download"},
    {TemplateDownloadStep::unpack, "unpack"},
    {TemplateDownloadStep::import, "import"});

struct TemplateDownloadProgress {
    std::string id;  // the operation as the page named it (the template's id)
    TemplateDownloadStep step = TemplateDownloadStep::download;
    // Downloading: bytes so far; unpacking after a download: the archive's
    // size; otherwise 0.
    std::uint64_t received = 0;
    // Downloading: the size the server announced (none when it did not);
    // unpacking after a download: the archive's size; otherwise none.
    std::optional<std::uint64_t> total;
};
ZEMBROOK_RECORD(TemplateDownloadProgress,
    required<&R::id>("id"),
    required<&R::step>("step"),
    required<&R::received>("received"),
    optional_null<&R::total>("total"));
ZEMBROOK_RECORD_IN_SOURCE(TemplateDownloadProgress);

}  // namespace zembrook
