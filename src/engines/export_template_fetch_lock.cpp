#include "engines/export_template_fetch_lock.hpp"

#include <array>

#include "base/hashing.hpp"
#include "engines/template_mirror.hpp"

extern "C" const unsigned char kExportTemplateFetchLock_start[], kExportTemplateFetchLock_end[];

namespace zembrook {
namespace {

constexpr std::string_view kZembrook = "zembrook";
constexpr std::string_view kStandardPack = "Godot_v4.7.2-stable_export_templates.tpz";

Status check_build(const ExportTemplateFetchLock& lock) {
    const ZembrookTemplateBuild& b = lock.zembrook_build;
    const std::string_view version = lock.godot_version;
    const std::string_view short_commit = version.substr(version.rfind('.') + 1);
    const bool ok = is_lower_hex(b.upstream_commit, 40) && short_commit.size() <= 40 &&
                    b.upstream_commit.starts_with(short_commit) &&
                    b.version == "4.7.2.stable.zembrook." + std::string(short_commit) &&
                    b.source_archive_url == std::string(kEngineSourceTarballPrefix) + b.upstream_commit &&
                    is_lower_hex(b.source_archive_sha256, 64) && is_lower_hex(b.patch_sha256, 64) &&
                    is_lower_hex(b.mark_sha256, 64) && b.descriptor == kWindowsTemplateBuildDescriptor &&
                    b.macos_descriptor == kMacosTemplateBuildDescriptor;
    if (!ok) return fail("export_template_fetch_zembrook_build_invalid");
    return {};
}

std::string ascii_lower_text(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Status check_member(const ExportTemplateFetchLock& lock, const ExportTemplateFetchMember& m, std::string_view file) {
    bool origin = false;
    if (m.built_by) origin = *m.built_by == kZembrook && !m.source_archive_member;
    else origin = m.source_archive_member == "templates/" + std::string(file);
    if (m.file != file || m.bytes == 0 || m.bytes >= lock.provenance.distribution_bytes || !is_lower_hex(m.sha256, 64) ||
        !origin)
        return fail("export_template_fetch_member_invalid:" + m.id);
    if (m.fetch_url == lock.provenance.distribution_url ||
        ascii_lower_text(m.fetch_url).find("export_templates.tpz") != std::string::npos)
        return fail("export_template_fetch_refuses_official_pack_url");
    if (!m.fetch_url.starts_with(lock.origin_prefix) || m.fetch_url.find(m.sha256) == std::string::npos ||
        !m.fetch_url.ends_with(file))
        return fail("export_template_fetch_url_invalid:" + m.id);
    if (m.zstd.fetch_url != m.fetch_url + ".zst" || m.zstd.bytes == 0 || !is_lower_hex(m.zstd.sha256, 64))
        return fail("export_template_fetch_zstd_invalid:" + m.id);
    return {};
}

Status check_lock(const ExportTemplateFetchLock& lock) {
    if (lock.schema_version != kExportTemplateFetchSchema) return fail("export_template_fetch_lock_schema_invalid");
    if (lock.godot_version != kPinnedGodotVersion) return fail("export_template_fetch_lock_godot_version_invalid");
    TRY_STATUS(check_build(lock));
    if (!lock.origin_prefix.starts_with(kBootstrapBaseAddress) || !lock.origin_prefix.ends_with('/'))
        return fail("export_template_fetch_lock_origin_invalid");
    if (lock.provenance.distribution_url.find(kStandardPack) != std::string::npos &&
        lock.provenance.distribution_bytes == 0)
        return fail("export_template_fetch_lock_provenance_invalid");
    if (!is_lower_hex(lock.provenance.distribution_sha512, 128))
        return fail("export_template_fetch_lock_provenance_digest_invalid");
    const ExportTemplateFetchMembers& m = lock.members;
    TRY_STATUS(check_member(lock, m.macos, "macos.zip"));
    TRY_STATUS(check_member(lock, m.windows_x86_64, "windows_release_x86_64.exe"));
    TRY_STATUS(check_member(lock, m.windows_x86_64_dotnet, "windows_release_x86_64.exe"));
    TRY_STATUS(check_member(lock, m.windows_x86_64_debug, "windows_debug_x86_64.exe"));
    for (const auto* windows : {&m.windows_x86_64, &m.windows_x86_64_dotnet, &m.windows_x86_64_debug})
        if (windows->built_by != kZembrook) return fail("export_template_fetch_lock_windows_template_not_zembrook_build");
    if (m.macos.built_by != kZembrook) return fail("export_template_fetch_lock_macos_template_not_zembrook_build");
    if (lock.dotnet_provenance.distribution_sha512.size() != 128 ||
        m.windows_x86_64_dotnet.bytes >= lock.dotnet_provenance.distribution_bytes)
        return fail("export_template_fetch_lock_dotnet_provenance_invalid");
    const std::array<const std::string*, 4> digests{&m.macos.sha256, &m.windows_x86_64.sha256,
                                                    &m.windows_x86_64_dotnet.sha256, &m.windows_x86_64_debug.sha256};
    for (std::size_t i = 0; i < digests.size(); ++i)
        for (std::size_t j = i + 1; j < digests.size(); ++j)
            if (*digests[i] == *digests[j]) return fail("export_template_fetch_lock_member_digest_collision");
    return {};
}

}  // namespace

std::string_view built_in_export_template_fetch_lock() {
    return {reinterpret_cast<const char*>(kExportTemplateFetchLock_start),
            static_cast<std::size_t>(kExportTemplateFetchLock_end - kExportTemplateFetchLock_start)};
}

Result<ExportTemplateFetchLock> read_export_template_fetch_lock(std::string_view text) {
    auto lock = codec::read<ExportTemplateFetchLock>(text);
    if (!lock) return fail("export_template_fetch_lock_unparseable:" + lock.error());
    TRY_STATUS(check_lock(*lock));
    return std::move(*lock);
}

Result<ExportTemplateFetchLock> load_export_template_fetch_lock() {
    return read_export_template_fetch_lock(built_in_export_template_fetch_lock());
}

}  // namespace zembrook

// The codecs of the records export_template_fetch_lock.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(ExportTemplateProvenance);
ZEMBROOK_RECORD_CODEC(ExportTemplateCompressedMember);
ZEMBROOK_RECORD_CODEC(ExportTemplateFetchMember);
ZEMBROOK_RECORD_CODEC(ExportTemplateFetchMembers);
ZEMBROOK_RECORD_CODEC(ZembrookTemplateBuild);
ZEMBROOK_RECORD_CODEC(ExportTemplateFetchLock);
}  // namespace zembrook
