// The rollback pieces of the operation journal: strict readers, and the
// canonical text the journal's authentication code covers.

#include "turn_undo/operation_rollback.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.hpp"

namespace zembrook {
namespace {

template <class T>
std::string canonical_or_error(std::string_view text) {
    auto r = codec::read<T>(text);
    return r ? codec::to_json(*r).dump() : "error: " + r.error();
}

struct Case {
    std::string in;
    std::string out;  // the canonical text, or "error: " and the reader's text
};

TEST(OperationRollbackFile, ReadsStrictlyAndWritesCanonically) {
    const Case cases[] = {
        {R"({"targetRelative":"scenes/a.tscn","snapshotRelative":"s/0001","bytes":12,"sha256":"ab"})",
         R"({"bytes":12,"sha256":"ab","snapshotRelative":"s/0001","targetRelative":"scenes/a.tscn"})"},
        {R"( { "sha256" : "ab", "bytes" : 0, "snapshotRelative" : "s", "targetRelative" : "t" } )",
         R"({"bytes":0,"sha256":"ab","snapshotRelative":"s","targetRelative":"t"})"},
        {R"(["t","s",18446744073709551615,"AB"])",
         R"({"bytes":18446744073709551615,"sha256":"AB","snapshotRelative":"s","targetRelative":"t"})"},
        {R"({"targetRelative":"t","snapshotRelative":"s","bytes":1,"sha256":"ab","mode":420})",
         "error: unknown field `mode`, expected one of `targetRelative`, `snapshotRelative`, `bytes`, `sha256` at line 1 "
         "column 75"},
        {R"({"targetRelative":"t","targetRelative":"t","snapshotRelative":"s","bytes":1,"sha256":"ab"})",
         "error: duplicate field `targetRelative` at line 1 column 38"},
        {R"({"targetRelative":"t","snapshotRelative":"s","sha256":"ab"})",
         "error: missing field `bytes` at line 1 column 59"},
        {R"({"targetRelative":"t","snapshotRelative":"s","bytes":-1,"sha256":"ab"})",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 55"},
        {R"({"targetRelative":"t","snapshotRelative":"s","bytes":1.0,"sha256":"ab"})",
         "error: invalid type: floating point `1.0`, expected u64 at line 1 column 56"},
        {R"({"targetRelative":"t","snapshotRelative":"s","bytes":1e2,"sha256":"ab"})",
         "error: invalid type: floating point `100.0`, expected u64 at line 1 column 56"},
        {R"({"targetRelative":"t","snapshotRelative":"s","bytes":18446744073709551616,"sha256":"ab"})",
         "error: invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 73"},
        {R"({"targetRelative":7,"snapshotRelative":"s","bytes":1,"sha256":"ab"})",
         "error: invalid type: integer `7`, expected a string at line 1 column 19"},
        {R"({"targetRelative":null,"snapshotRelative":"s","bytes":1,"sha256":"ab"})",
         "error: invalid type: null, expected a string at line 1 column 22"},
        {R"(["t","s",1])",
         "error: invalid length 3, expected struct OperationRollbackFile with 4 elements at line 1 column 11"},
        {R"(["t","s",1,"ab","x"])", "error: trailing characters at line 1 column 17"},
        {R"("t")", "error: invalid type: string \"t\", expected struct OperationRollbackFile at line 1 column 3"},
        {R"({"targetRelative":"t","snapshotRelative":"s","bytes":1,"sha256":"ab"} x)",
         "error: trailing characters at line 1 column 71"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_or_error<OperationRollbackFile>(c.in), c.out) << c.in;
}

TEST(OperationRollbackFile, CanonicalTextSurvivesReadingAndWritingByteForByte) {
    // The journal's code is checked by encoding the decoded body again, so
    // texts with escapes and the largest size must come back unchanged.
    const OperationRollbackFile file{"res/\"quoted\"\\\t\x01/é.gd", "snapshots/0\n", 18446744073709551615u,
                                     "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
    const std::string canonical = codec::to_json(file).dump();
    EXPECT_EQ(canonical,
              "{\"bytes\":18446744073709551615,"
              "\"sha256\":\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\","
              "\"snapshotRelative\":\"snapshots/0\\n\","
              "\"targetRelative\":\"res/\\\"quoted\\\"\\\\\\t\\u0001/é.gd\"}");
    auto back = codec::read<OperationRollbackFile>(canonical);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, file);
    EXPECT_EQ(codec::to_json(*back).dump(), canonical);
    // Inside a list, as the rollback body holds them, nothing changes either.
    const std::vector<OperationRollbackFile> files{file, OperationRollbackFile{"a", "b", 0, "c"}};
    EXPECT_EQ(codec::to_json(files).dump(),
              "[" + canonical + R"(,{"bytes":0,"sha256":"c","snapshotRelative":"b","targetRelative":"a"}])");
}

TEST(UnbuiltScaffold, ReadsItsShapesAndWritesBothKeys) {
    const Case cases[] = {
        {R"({"projectName":"Moon","worldKind":"3d"})", R"({"projectName":"Moon","worldKind":"3d"})"},
        {R"({"worldKind":"2d","projectName":"Moon"})", R"({"projectName":"Moon","worldKind":"2d"})"},
        {R"({"projectName":"Moon"})", R"({"projectName":"Moon","worldKind":null})"},
        {R"({"projectName":"","worldKind":null})", R"({"projectName":"","worldKind":null})"},
        {R"({"projectName":"M","worldKind":{"2d":null}})", R"({"projectName":"M","worldKind":"2d"})"},
        {R"(["Moon",null])", R"({"projectName":"Moon","worldKind":null})"},
        {R"(["Moon","3d"])", R"({"projectName":"Moon","worldKind":"3d"})"},
        {R"(["Moon"])", "error: invalid length 1, expected struct UnbuiltScaffold with 2 elements at line 1 column 8"},
        {R"(["Moon",null,1])", "error: trailing characters at line 1 column 14"},
        {R"({"projectName":"M","worldKind":"3D"})",
         "error: unknown variant `3D`, expected `2d` or `3d` at line 1 column 35"},
        {R"({"projectName":"M","worldKind":3})", "error: expected value at line 1 column 32"},
        {R"({"projectName":"M","worldKind":true})", "error: expected value at line 1 column 32"},
        {R"({"projectName":"M","worldKind":"3d","x":null})",
         "error: unknown field `x`, expected `projectName` or `worldKind` at line 1 column 39"},
        {R"({"projectName":"M","projectName":"N"})", "error: duplicate field `projectName` at line 1 column 32"},
        {R"({"worldKind":"3d"})", "error: missing field `projectName` at line 1 column 18"},
        {"7", "error: invalid type: integer `7`, expected struct UnbuiltScaffold at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_or_error<UnbuiltScaffold>(c.in), c.out) << c.in;
    // Written directly, the keys keep their declared order, which here is also byte order.
    EXPECT_EQ(codec::write(UnbuiltScaffold{"Moon", WorldKind::three_d}), R"({"projectName":"Moon","worldKind":"3d"})");
    EXPECT_EQ(codec::write(UnbuiltScaffold{"Moon", std::nullopt}), R"({"projectName":"Moon","worldKind":null})");
    // The rollback body's field may be null: no unbuilt project to set up again.
    EXPECT_EQ(codec::read<std::optional<UnbuiltScaffold>>("null").value(), std::nullopt);
}

}  // namespace
}  // namespace zembrook
