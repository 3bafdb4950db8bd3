// The asset library's index entries and their provenance: strict readers,
// the checks after reading, and the written forms.

#include "assets/library_entry.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codec/json.hpp"

namespace zembrook {
namespace {

using codec::Json;

const std::string kSha = std::string(63, 'a') + "f";

std::string entry_text(const std::string& sha, const std::string& extra = "", const std::string& file = "rock.png",
                       const std::string& added = "2025-01-31T10:20:30Z") {
    return R"({"id":"asset_)" + sha + R"(","sha256":")" + sha + R"(","fileName":")" + file +
           R"(","libraryPath":"objects/)" + sha + R"(","bytes":7,"addedAt":")" + added + R"(","provenance":{})" + extra +
           "}";
}

TEST(AssetLibraryProvenance, ReadsStrictlyAndLeavesOutWhatIsNone) {
    struct Case {
        std::string in;
        std::string out;  // compact text written back, or "error: " and the reader's text
    };
    const Case cases[] = {
        {"{}", "{}"},
        {R"({"provider":null})", "{}"},
        {R"({"provider":"meshy"})", R"({"provider":"meshy"})"},
        {R"({"sourceProjectDir":"/g","provider":"p","providerModel":"m"})",
         R"({"provider":"p","providerModel":"m","sourceProjectDir":"/g"})"},
        {R"([null,null,null,"2025",null,null])", R"({"generatedAt":"2025"})"},
        {R"([null,null,null,"2025",null])",
         "error: invalid length 5, expected struct AssetLibraryProvenance with 6 elements at line 1 column 28"},
        {R"({"license":"cc0"})",
         "error: unknown field `license`, expected one of `provider`, `providerModel`, `providerJobId`, `generatedAt`, "
         "`creatorRequest`, `sourceProjectDir` at line 1 column 10"},
        {R"({"provider":"a","provider":"b"})", "error: duplicate field `provider` at line 1 column 26"},
        {R"({"provider":1})", "error: invalid type: integer `1`, expected a string at line 1 column 13"},
        {R"("p")", "error: invalid type: string \"p\", expected struct AssetLibraryProvenance at line 1 column 3"},
    };
    for (const auto& c : cases) {
        auto r = codec::read<AssetLibraryProvenance>(c.in);
        EXPECT_EQ(r ? codec::write(*r) : "error: " + r.error(), c.out) << c.in;
    }
    AssetLibraryProvenance full{"p", "m", "j", "g", "c", "s"};
    EXPECT_EQ(codec::to_json(full).dump(),
              R"({"creatorRequest":"c","generatedAt":"g","provider":"p","providerJobId":"j","providerModel":"m","sourceProjectDir":"s"})");
    EXPECT_EQ(codec::write_pretty(AssetLibraryProvenance{"p"}), "{\n  \"provider\": \"p\"\n}");
    EXPECT_EQ(codec::write_pretty(AssetLibraryProvenance{}), "{}");
}

TEST(AssetLibraryEntry, ReadsStrictlyThenChecksWhatItNames) {
    struct Case {
        std::string in;
        std::string error;  // "" when it reads and passes
    };
    const std::string upper = std::string(64, 'A');
    const Case cases[] = {
        {entry_text(kSha), ""},
        {entry_text(kSha, "", "a", "2025-01-31 10:20:30+02:00"), ""},
        {entry_text(kSha, R"(,"tags":[])"),
         "asset_library_entry_schema_invalid:unknown field `tags`, expected one of `id`, `sha256`, `fileName`, "
         "`libraryPath`, `bytes`, `addedAt`, `provenance`"},
        {R"({"id":"a","sha256":"s","fileName":"f","libraryPath":"l","bytes":1,"addedAt":"t"})",
         "asset_library_entry_schema_invalid:missing field `provenance`"},
        {R"({"id":"a","sha256":"s","fileName":"f","libraryPath":"l","bytes":-1,"addedAt":"t","provenance":{}})",
         "asset_library_entry_schema_invalid:invalid value: integer `-1`, expected u64"},
        {entry_text(upper), "asset_library_entry_identity_invalid"},
        {R"({"id":"asset_x","sha256":")" + kSha + R"(","fileName":"f","libraryPath":"objects/)" + kSha +
             R"(","bytes":1,"addedAt":"2025-01-31T10:20:30Z","provenance":{}})",
         "asset_library_entry_identity_invalid"},
        {R"({"id":"asset_)" + kSha + R"(","sha256":")" + kSha + R"(","fileName":"f","libraryPath":"objects/x","bytes":1,)"
         R"("addedAt":"2025-01-31T10:20:30Z","provenance":{}})",
         "asset_library_entry_path_invalid"},
        {entry_text(kSha, "", ".."), "asset_library_entry_file_name_invalid"},
        {entry_text(kSha, "", "a b.png"), "asset_library_entry_file_name_invalid"},
        {entry_text(kSha, "", std::string(81, 'a')), "asset_library_entry_file_name_invalid"},
        {entry_text(kSha, "", "r.png", "yesterday"), "asset_library_entry_added_at_invalid"},
    };
    for (const auto& c : cases) {
        auto r = read_library_entry(*Json::parse(c.in));
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.in;
    }
    // Written as a value, as the index file is, the keys stand in byte order.
    auto entry = read_library_entry(*Json::parse(entry_text(kSha)));
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(codec::to_json(*entry).dump_pretty().substr(0, 15), "{\n  \"addedAt\": ");
    EXPECT_EQ(codec::to_json(*entry).dump(),
              R"({"addedAt":"2025-01-31T10:20:30Z","bytes":7,"fileName":"rock.png","id":"asset_)" + kSha +
                  R"(","libraryPath":"objects/)" + kSha + R"(","provenance":{},"sha256":")" + kSha + R"("})");
}

}  // namespace
}  // namespace zembrook
