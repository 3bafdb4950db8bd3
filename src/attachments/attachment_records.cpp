#include "attachments/attachment_records.hpp"

#include "base/utf8.hpp"

namespace zembrook {

Result<std::string> write_director_attachments(const std::vector<DirectorAttachment>& attachments) {
    return codec::try_write(attachments);
}

Result<codec::Json> director_attachment_value(const DirectorAttachment& attachment) {
    if (!is_valid_utf8(attachment.path.native())) return fail(std::string(codec::kPathNotUtf8));
    return codec::to_json(attachment);
}

}  // namespace zembrook

// The codecs of the records attachment_records.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(DirectorAttachment);
}  // namespace zembrook
