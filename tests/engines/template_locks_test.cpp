// The two export template locks: the built-in texts read, and small test
// locks made from them show every check and refusal.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/json.hpp"
#include "engines/export_template_fetch_lock.hpp"
#include "engines/official_templates_lock.hpp"
#include "engines/template_mirror.hpp"

namespace zembrook {
namespace {

using codec::Json;

Json built_in_fetch_lock() { return *Json::parse(built_in_export_template_fetch_lock()); }

Json& member(Json& lock, std::string_view key) { return lock["members"][key]; }

// Gives a member a new digest and the addresses that go with it.
void set_member_digest(Json& lock, std::string_view key, const std::string& sha256) {
    Json& m = member(lock, key);
    const std::string url = *lock.find("originPrefix")->as_string() + "sha256/" + sha256 + "/" + *m.find("file")->as_string();
    m["sha256"] = sha256;
    m["fetchUrl"] = url;
    m["zstd"]["fetchUrl"] = url + ".zst";
}

TEST(ExportTemplateFetchLock, TheBuiltInLockReadsAndPassesEveryCheck) {
    auto lock = load_export_template_fetch_lock();
    ASSERT_TRUE(lock.has_value()) << lock.error();
    EXPECT_EQ(lock->godot_version, "4.7.2.stable.official.ed1daf0bf");
    EXPECT_EQ(lock->members.windows_x86_64_debug.zstd.bytes, 25206551u);
    EXPECT_EQ(lock->members.macos.source_archive_member, std::nullopt);
    EXPECT_EQ(lock->zembrook_build.macos_descriptor, kMacosTemplateBuildDescriptor);
    EXPECT_TRUE(lock->origin_prefix.starts_with(kBootstrapBaseAddress));
}

TEST(ExportTemplateFetchLock, EachCheckRefusesInItsOrder) {
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        std::string error;
    };
    const std::string upper = std::string(64, 'A');
    const Case cases[] = {
        {"schema", [](Json& l) { l["schemaVersion"] = "zembrook.exportTemplateFetch.v1"; },
         "export_template_fetch_lock_schema_invalid"},
        {"engine", [](Json& l) { l["godotVersion"] = "4.7.1.stable.official.ed1daf0bf"; },
         "export_template_fetch_lock_godot_version_invalid"},
        {"commit in capitals",
         [](Json& l) { l["zembrookBuild"]["upstreamCommit"] = "ED1DAF0BF0000000000000000000000000000000"; },
         "export_template_fetch_zembrook_build_invalid"},
        {"build version", [](Json& l) { l["zembrookBuild"]["version"] = "4.7.2.stable.zembrook.x"; },
         "export_template_fetch_zembrook_build_invalid"},
        {"descriptor", [](Json& l) { l["zembrookBuild"]["macosDescriptor"] = "other.json"; },
         "export_template_fetch_zembrook_build_invalid"},
        {"mark digest", [&](Json& l) { l["zembrookBuild"]["markSha256"] = upper; },
         "export_template_fetch_zembrook_build_invalid"},
        {"origin without slash",
         [](Json& l) { l["originPrefix"] = std::string(kBootstrapBaseAddress) + "export-templates/4.7.2-stable"; },
         "export_template_fetch_lock_origin_invalid"},
        {"origin elsewhere", [](Json& l) { l["originPrefix"] = "https://example.com/"; },
         "export_template_fetch_lock_origin_invalid"},
        {"pack of no size", [](Json& l) { l["provenance"]["distributionBytes"] = 0; },
         "export_template_fetch_lock_provenance_invalid"},
        {"pack digest", [](Json& l) { l["provenance"]["distributionSha512"] = std::string(127, 'a'); },
         "export_template_fetch_lock_provenance_digest_invalid"},
        {"made here and taken from the pack",
         [](Json& l) { member(l, "windowsX86_64")["sourceArchiveMember"] = "templates/windows_release_x86_64.exe"; },
         "export_template_fetch_member_invalid:godot-windows-template"},
        {"built by someone else", [](Json& l) { member(l, "macos")["builtBy"] = "other"; },
         "export_template_fetch_member_invalid:godot-macos-template-zip"},
        {"empty file", [](Json& l) { member(l, "windowsX86_64Debug")["bytes"] = 0; },
         "export_template_fetch_member_invalid:godot-windows-template-debug"},
        {"file name", [](Json& l) { member(l, "windowsX86_64Dotnet")["file"] = "windows_debug_x86_64.exe"; },
         "export_template_fetch_member_invalid:godot-windows-template-dotnet"},
        {"official pack address",
         [](Json& l) { member(l, "macos")["fetchUrl"] = *l.find("provenance")->find("distributionUrl"); },
         "export_template_fetch_refuses_official_pack_url"},
        {"official pack name in mixed case",
         [](Json& l) { member(l, "macos")["fetchUrl"] = "https://x/Godot_Export_Templates.TPZ/macos.zip"; },
         "export_template_fetch_refuses_official_pack_url"},
        {"address off the mirror", [](Json& l) { member(l, "macos")["fetchUrl"] = "https://example.com/macos.zip"; },
         "export_template_fetch_url_invalid:godot-macos-template-zip"},
        {"compressed address",
         [](Json& l) {
             member(l, "macos")["zstd"]["fetchUrl"] = *member(l, "macos").find("fetchUrl")->as_string() + ".zstd";
         },
         "export_template_fetch_zstd_invalid:godot-macos-template-zip"},
        {"macOS from the pack",
         [](Json& l) {
             member(l, "macos").as_object()->erase("builtBy");
             member(l, "macos")["sourceArchiveMember"] = "templates/macos.zip";
         },
         "export_template_fetch_lock_macos_template_not_zembrook_build"},
        {"Windows from the pack",
         [](Json& l) {
             member(l, "windowsX86_64Debug")["builtBy"] = nullptr;
             member(l, "windowsX86_64Debug")["sourceArchiveMember"] = "templates/windows_debug_x86_64.exe";
         },
         "export_template_fetch_lock_windows_template_not_zembrook_build"},
        {".NET pack too small", [](Json& l) { l["dotnetProvenance"]["distributionBytes"] = 84617728; },
         "export_template_fetch_lock_dotnet_provenance_invalid"},
        {"same digest twice",
         [](Json& l) { set_member_digest(l, "windowsX86_64Debug", *member(l, "macos").find("sha256")->as_string()); },
         "export_template_fetch_lock_member_digest_collision"},
        // A member that fails its own check is named before any collision.
        {"collision after a failing member",
         [](Json& l) {
             set_member_digest(l, "windowsX86_64Debug", *member(l, "macos").find("sha256")->as_string());
             member(l, "windowsX86_64Debug")["bytes"] = 0;
         },
         "export_template_fetch_member_invalid:godot-windows-template-debug"},
    };
    for (const auto& c : cases) {
        Json lock = built_in_fetch_lock();
        c.change(lock);
        auto read = read_export_template_fetch_lock(lock.dump());
        EXPECT_EQ(read ? "" : read.error(), c.error) << c.name;
    }
}

TEST(ExportTemplateFetchLock, RefusesUnknownShapesAtEveryLevel) {
    auto error_of = [](const std::string& text) {
        auto read = read_export_template_fetch_lock(text);
        return read ? std::string() : read.error();
    };
    Json extra = built_in_fetch_lock();
    extra["provenance"]["mirror"] = nullptr;
    EXPECT_TRUE(error_of(extra.dump()).starts_with(
        "export_template_fetch_lock_unparseable:unknown field `mirror`, expected one of `distributionUrl`, "
        "`distributionSha512`, `distributionBytes` at line 1 column "))
        << error_of(extra.dump());
    EXPECT_EQ(error_of(R"({"schemaVersion":"a","schemaVersion":"b"})"),
              "export_template_fetch_lock_unparseable:duplicate field `schemaVersion` at line 1 column 36");
    EXPECT_EQ(error_of("[]"),
              "export_template_fetch_lock_unparseable:invalid length 0, expected struct ExportTemplateFetchLock with 7 "
              "elements at line 1 column 2");
    // A member in its array form; one value short is refused.
    const std::string array_member = R"(["i","macos.zip",1,"s",null,null,"u",["u.zst",1,"z"]])";
    auto m = codec::read<ExportTemplateFetchMember>(array_member);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_EQ(m->built_by, std::nullopt);
    EXPECT_EQ(codec::read<ExportTemplateFetchMember>(R"(["i","macos.zip",1,"s",null,null,"u"])").error(),
              "invalid length 7, expected struct ExportTemplateFetchMember with 8 elements at line 1 column 37");
    EXPECT_EQ(codec::read<ExportTemplateCompressedMember>(R"({"fetchUrl":"u","bytes":-1,"sha256":"s"})").error(),
              "invalid value: integer `-1`, expected u64 at line 1 column 26");
    EXPECT_EQ(codec::read<ExportTemplateCompressedMember>(R"({"fetchUrl":"u","bytes":1.5,"sha256":"s"})").error(),
              "invalid type: floating point `1.5`, expected u64 at line 1 column 27");
}

// A small lock of two releases, in the built-in lock's form.
std::string test_official_lock(const std::string& windows_sha = std::string(64, 'b'), std::uint64_t pack_bytes = 10) {
    const std::string m = std::string(kOfficialTemplatesMirror);
    return R"({"schemaVersion":"zembrook.officialExportTemplates.v1","originPrefix":")" + m + R"(","templates":{)"
           R"("4.6.stable":{"distributionUrl":"https://p/4.6.tpz","distributionSha512":"x","distributionBytes":10,)"
           R"("windowsX86_64":{"file":"windows_release_x86_64.exe","bytes":5,"sha256":")" + std::string(64, 'a') +
           R"(","fetchUrl":")" + m + R"(4.6.stable/sha256/a/windows_release_x86_64.exe"}},)"
           R"("4.7.2.stable":{"distributionUrl":"https://p/4.7.2.tpz","distributionSha512":"y","distributionBytes":)" +
           std::to_string(pack_bytes) + R"(,)"
           R"("windowsX86_64":{"file":"windows_release_x86_64.exe","bytes":5,"sha256":")" + windows_sha +
           R"(","fetchUrl":")" + m + R"(4.7.2.stable/sha256/b/windows_release_x86_64.exe"},)"
           R"("web":{"web_release.zip":{"file":"web_release.zip","bytes":6,"sha256":")" + std::string(64, 'c') +
           R"(","fetchUrl":")" + m + R"(w"},)"
           R"("windows_release_x86_64.exe":{"file":"windows_release_x86_64.exe","bytes":6,"sha256":")" +
           std::string(64, 'd') + R"(","fetchUrl":")" + m + R"(w2"},)"
           R"("renamed.zip":{"file":"other.zip","bytes":6,"sha256":")" + std::string(64, 'e') + R"(","fetchUrl":")" + m +
           R"(w3"},"../x.zip":{"file":"../x.zip","bytes":6,"sha256":")" + std::string(64, 'e') + R"(","fetchUrl":")" +
           m + R"(w4"}},"linux":{}}}})";
}

TEST(OfficialTemplatesLock, TheBuiltInLockListsEveryReleaseAndFile) {
    auto lock = read_official_templates_lock(built_in_official_templates_lock());
    ASSERT_TRUE(lock.has_value()) << lock.error();
    EXPECT_EQ(lock->templates.size(), 52u);
    std::size_t members = 0;
    for (const auto& [version, release] : lock->templates) members += 1 + release.web.size() + release.linux.size();
    EXPECT_EQ(members, 76u);
    auto web = find_built_in_official_template("4.7.2.stable", "web_release.zip");
    ASSERT_TRUE(web.has_value()) << web.error();
    ASSERT_TRUE(web->has_value());
    EXPECT_EQ((*web)->member.file, "web_release.zip");
    EXPECT_EQ((*web)->distribution_bytes, 1281349702u);
    auto linux = find_built_in_official_template("4.7.2.stable.mono", "linux_release.x86_64");
    ASSERT_TRUE(linux.has_value() && linux->has_value());
    EXPECT_TRUE((*linux)->member.fetch_url.starts_with(std::string(kOfficialTemplatesMirror) + "4.7.2.stable.mono/sha256/"));
    EXPECT_FALSE(find_built_in_official_template("4.6.stable", "web_release.zip")->has_value());
    EXPECT_FALSE(find_built_in_official_template("3.6.stable", "windows_release_x86_64.exe")->has_value());
}

TEST(OfficialTemplatesLock, ChoosesAndChecksTheAskedFile) {
    auto lock = read_official_templates_lock(test_official_lock());
    ASSERT_TRUE(lock.has_value()) << lock.error();
    struct Case {
        std::string version, file;
        std::string found;  // the member's sha256 first letter, "" for not found, or the error
    };
    const Case cases[] = {
        {"4.7.2.stable", "windows_release_x86_64.exe", "b"},  // the release's own, not the web entry of that name
        {"4.7.2.stable", "web_release.zip", "c"},
        {"4.7.2.stable", "renamed.zip", ""},  // the entry names another file
        {"4.7.2.stable", "linux_release.x86_64", ""},
        {"4.7.2.stable.mono", "windows_release_x86_64.exe", ""},
        {"4.6.stable", "windows_release_x86_64.exe", "a"},
        {"4.7.2.stable", "../x.zip", "official_export_templates_lock_invalid"},
    };
    for (const auto& c : cases) {
        auto found = find_official_template(*lock, c.version, c.file);
        std::string got = !found ? found.error() : !found->has_value() ? "" : (*found)->member.sha256.substr(0, 1);
        EXPECT_EQ(got, c.found) << c.version << " " << c.file;
    }

    // A release of no pack size is refused when asked for; the others stay usable.
    auto sizeless = read_official_templates_lock(test_official_lock(std::string(64, 'b'), 0));
    EXPECT_EQ(find_official_template(*sizeless, "4.7.2.stable", "web_release.zip").error(),
              "official_export_templates_lock_invalid");
    EXPECT_TRUE(find_official_template(*sizeless, "4.6.stable", "windows_release_x86_64.exe")->has_value());

    // A digest in capitals is taken, and handed on as it will be computed.
    auto upper = read_official_templates_lock(test_official_lock(std::string(64, 'B')));
    auto found = find_official_template(*upper, "4.7.2.stable", "windows_release_x86_64.exe");
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ((*found)->member.sha256, std::string(64, 'b'));
    auto short_digest = read_official_templates_lock(test_official_lock(std::string(63, 'b')));
    EXPECT_EQ(find_official_template(*short_digest, "4.7.2.stable", "windows_release_x86_64.exe").error(),
              "official_export_templates_lock_invalid");

    OfficialTemplatesLock other = *lock;
    other.origin_prefix = "https://example.com/";
    EXPECT_EQ(find_official_template(other, "4.6.stable", "windows_release_x86_64.exe").error(),
              "official_export_templates_lock_invalid");
}

TEST(OfficialTemplatesLock, ReadsStrictlyButKeepsTheLaterReleaseOfTwo) {
    auto error_of = [](const std::string& text) {
        auto read = read_official_templates_lock(text);
        return read ? std::string() : read.error();
    };
    const std::string member = R"({"file":"w","bytes":1,"sha256":"s","fetchUrl":"u"})";
    const std::string release = R"({"distributionUrl":"d","distributionSha512":"x","distributionBytes":1,"windowsX86_64":)" +
                                member + "}";
    auto lock_of = [](const std::string& templates) {
        return R"({"schemaVersion":"s","originPrefix":"o","templates":)" + templates + "}";
    };
    EXPECT_EQ(error_of(lock_of(R"({"4.0.stable":)" + release + "}")), "");
    auto twice = read_official_templates_lock(
        lock_of(R"({"4.0.stable":)" + release + R"(,"4.0.stable":["d2","x",2,)" + member + "]}"));
    ASSERT_TRUE(twice.has_value()) << twice.error();
    EXPECT_EQ(twice->templates.at("4.0.stable").distribution_url, "d2");
    EXPECT_TRUE(twice->templates.at("4.0.stable").web.empty());
    EXPECT_EQ(error_of(lock_of(R"({"4.0.stable":["d","x",1]})")),
              "official_export_templates_lock_invalid:invalid length 3, expected struct OfficialRelease with 6 elements "
              "at line 1 column 77");
    EXPECT_EQ(error_of(lock_of(R"({"4.0.stable":{"distributionUrl":"d","distributionSha512":"x","distributionBytes":1,)"
                               R"("windowsX86_64":)" + member + R"(,"web":null}})")),
              "official_export_templates_lock_invalid:invalid type: null, expected a map at line 1 column 213");
    EXPECT_EQ(error_of(lock_of(R"({"4.0.stable":{"distributionUrl":"d","distributionSha512":"x","distributionBytes":1,)"
                               R"("windowsX86_64":)" + member + R"(,"macos":{}}})")),
              "official_export_templates_lock_invalid:unknown field `macos`, expected one of `distributionUrl`, "
              "`distributionSha512`, `distributionBytes`, `windowsX86_64`, `web`, `linux` at line 1 column 210");
    EXPECT_EQ(error_of(lock_of(R"({"4.0.stable":{"distributionUrl":"d","distributionUrl":"d"}})")),
              "official_export_templates_lock_invalid:duplicate field `distributionUrl` at line 1 column 106");
}

}  // namespace
}  // namespace zembrook
