#pragma once
// A staged attachment of a director message as the page is told of it: by
// the attachment commands as a list in one compact text, and by the picture
// capture as a value into which it puts keys of its own.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "codec/path_codec.hpp"
#include "codec/record.hpp"

namespace zembrook {

enum class AttachmentKind { image, text };
ZEMBROOK_ENUM(AttachmentKind, {AttachmentKind::image, "image"}, {AttachmentKind::text, "text"});

struct DirectorAttachment {
    std::filesystem::path path;  // the staged file
    std::string display_name;
    AttachmentKind kind = AttachmentKind::image;
    std::uint64_t byte_length = 0;
};
ZEMBROOK_RECORD(DirectorAttachment,
    required<&R::path>("path"),
    required<&R::display_name>("displayName"),
    required<&R::kind>("kind"),
    required<&R::byte_length>("byteLength"));
ZEMBROOK_RECORD_IN_SOURCE(DirectorAttachment);

// The list as one compact JSON array text; a path that is not UTF-8 fails
// the whole list with "path contains invalid UTF-8 characters".
Result<std::string> write_director_attachments(const std::vector<DirectorAttachment>& attachments);
// One attachment as a value, for a caller that adds keys before sending it;
// the same refusal.
Result<codec::Json> director_attachment_value(const DirectorAttachment& attachment);

}  // namespace zembrook
