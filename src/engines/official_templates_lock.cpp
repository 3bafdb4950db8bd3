#include "engines/official_templates_lock.hpp"

#include "base/hashing.hpp"
#include "engines/template_mirror.hpp"

extern "C" const unsigned char kOfficialTemplatesLock_start[], kOfficialTemplatesLock_end[];

namespace zembrook {
namespace {

constexpr std::string_view kInvalid = "official_export_templates_lock_invalid";

bool file_name_stays_in_folder(std::string_view file) {
    return !file.empty() && file.find('/') == std::string_view::npos && file.find('\\') == std::string_view::npos &&
           !file.starts_with('.');
}

std::string lower_hex(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string_view built_in_official_templates_lock() {
    return {reinterpret_cast<const char*>(kOfficialTemplatesLock_start),
            static_cast<std::size_t>(kOfficialTemplatesLock_end - kOfficialTemplatesLock_start)};
}

Result<OfficialTemplatesLock> read_official_templates_lock(std::string_view text) {
    auto lock = codec::read<OfficialTemplatesLock>(text);
    if (!lock) return fail(std::string(kInvalid) + ":" + lock.error());
    return std::move(*lock);
}

Result<std::optional<OfficialTemplate>> find_official_template(const OfficialTemplatesLock& lock,
                                                               std::string_view version, std::string_view file) {
    if (lock.schema_version != kOfficialTemplatesSchema || lock.origin_prefix != kOfficialTemplatesMirror)
        return fail(std::string(kInvalid));
    auto release = lock.templates.find(std::string(version));
    if (release == lock.templates.end()) return std::optional<OfficialTemplate>();
    const OfficialRelease& r = release->second;
    const OfficialMember* member = nullptr;
    if (r.windows_x86_64.file == file) {
        member = &r.windows_x86_64;
    } else {
        for (const auto* map : {&r.web, &r.linux}) {
            if (auto entry = map->find(std::string(file)); entry != map->end()) {
                member = &entry->second;
                break;
            }
        }
        if (member == nullptr || member->file != file) return std::optional<OfficialTemplate>();
    }
    if (!file_name_stays_in_folder(member->file) || !is_hex_any_case(member->sha256, 64) ||
        !member->fetch_url.starts_with(lock.origin_prefix) || r.distribution_bytes == 0)
        return fail(std::string(kInvalid));
    OfficialTemplate out{std::string(version), *member, r.distribution_url, r.distribution_bytes};
    out.member.sha256 = lower_hex(member->sha256);
    return std::optional<OfficialTemplate>(std::move(out));
}

Result<std::optional<OfficialTemplate>> find_built_in_official_template(std::string_view version,
                                                                        std::string_view file) {
    auto lock = TRY(read_official_templates_lock(built_in_official_templates_lock()));
    return find_official_template(lock, version, file);
}

}  // namespace zembrook

// The codecs of the records official_templates_lock.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(OfficialMember);
ZEMBROOK_RECORD_CODEC(OfficialRelease);
ZEMBROOK_RECORD_CODEC(OfficialTemplatesLock);
}  // namespace zembrook
