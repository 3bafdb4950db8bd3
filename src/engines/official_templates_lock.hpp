#pragma once
// The official templates lock: for each stable Godot 4 release in both its
// standard and .NET builds, the official export template pack and the
// official template files the makers mirror, each pinned by size and
// SHA-256. Text built into the program, decoded and checked anew for every
// request.
//
// Every record refuses keys it does not declare; in the maps (`templates`,
// and a release's `web` and `linux`) a name given twice keeps its later entry.
//
// The built-in text ("official-export-templates-lock.json") holds what is known of the
// releases: names, addresses, sizes. The digests, the full upstream commit and
// the sizes not yet known are placeholders (zeros ending in a running count,
// or a size of 0) until the mirror publishes its files: every download is
// checked against the lock, so a placeholder can only refuse a file, never
// let one through.
// A release whose pack size is not known yet is refused when asked for.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook {

struct OfficialMember {
    std::string file;  // as the engine expects it in its templates folder
    std::uint64_t bytes = 0;
    std::string sha256;
    std::string fetch_url;  // on the mirror
    friend bool operator==(const OfficialMember&, const OfficialMember&) = default;
};
ZEMBROOK_STRICT_RECORD(OfficialMember,
    required<&R::file>("file"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"),
    required<&R::fetch_url>("fetchUrl"));
ZEMBROOK_RECORD_IN_SOURCE(OfficialMember);

struct OfficialRelease {
    std::string distribution_url;  // the engine project's ".tpz" pack
    std::string distribution_sha512;
    std::uint64_t distribution_bytes = 0;
    OfficialMember windows_x86_64;
    std::map<std::string, OfficialMember> web;    // by file name
    std::map<std::string, OfficialMember> linux;  // by file name
};
ZEMBROOK_STRICT_RECORD(OfficialRelease,
    required<&R::distribution_url>("distributionUrl"),
    required<&R::distribution_sha512>("distributionSha512"),
    required<&R::distribution_bytes>("distributionBytes"),
    required<&R::windows_x86_64>("windowsX86_64"),
    defaulted<&R::web>("web"),
    defaulted<&R::linux>("linux"));
ZEMBROOK_RECORD_IN_SOURCE(OfficialRelease);

struct OfficialTemplatesLock {
    std::string schema_version;
    std::string origin_prefix;
    // By export template version name: "4.7.2.stable", "4.7.2.stable.mono".
    std::map<std::string, OfficialRelease> templates;
};
ZEMBROOK_STRICT_RECORD(OfficialTemplatesLock,
    required<&R::schema_version>("schemaVersion"),
    required<&R::origin_prefix>("originPrefix"),
    required<&R::templates>("templates"));
ZEMBROOK_RECORD_IN_SOURCE(OfficialTemplatesLock);

inline constexpr std::string_view kOfficialTemplatesSchema = "zembrook.officialExportTemplates.v1";

// The lock text built into the program.
std::string_view built_in_official_templates_lock();

// Decodes a lock text: "official_export_templates_lock_invalid:" and the
// reader's text when it does not read.
Result<OfficialTemplatesLock> read_official_templates_lock(std::string_view text);

// One template file of one version, with its release's pack.
struct OfficialTemplate {
    std::string version;
    OfficialMember member;  // its digest in lower case
    std::string distribution_url;
    std::uint64_t distribution_bytes = 0;
};

// Finds the file of the version in a decoded lock: none when the lock does
// not list it (not an error). The release's Windows template is taken when
// its file is the one asked for, else the web, else the Linux entry of that
// name. "official_export_templates_lock_invalid" for a lock of another
// schema or mirror, and for a chosen member whose name could leave its
// folder, whose digest is not 64 hexadecimal digits, whose address is not on
// the mirror, or whose release's pack has no size. A digest in upper case is
// handed on in lower case, the case digests are computed and compared in.
Result<std::optional<OfficialTemplate>> find_official_template(const OfficialTemplatesLock& lock,
                                                               std::string_view version, std::string_view file);

// The same over the built-in lock, decoded for this request.
Result<std::optional<OfficialTemplate>> find_built_in_official_template(std::string_view version,
                                                                        std::string_view file);

}  // namespace zembrook
