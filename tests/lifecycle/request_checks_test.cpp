#include <gtest/gtest.h>

#include "lifecycle/request_checks.hpp"

namespace zembrook::lifecycle {
namespace {

TEST(RequestChecks, AdsPathsStayBelowTheAdsService) {
    const std::pair<std::string, bool> cases[] = {
        {"/v1/local-client/ads", true},
        {"/v1/local-client/ads?account=a_1&from=2024-01-01", true},
        {"/v1/local-client/ads/campaigns/c-1", true},
        {"/v1/local-client/ads?q=a%20b", true},
        {"/v1/local-client/adsx", false},
        {"/v1/local-client/ads/../../admin", false},
        {"/v1/local-client/ads/%2e%2e/%2e%2e/admin", false},
        {"/v1/local-client/ads/%2E%2e/admin", false},
        {"/v1/local-client/ads/%252e%252e/admin", false},
        {"/v1/local-client/ads/.%2e/admin", false},
        {"/v1/local-client/ads/%zz", false},
        {"/v1/local-client/ads/%2", false},
        {"/v1/local-client/ads?q=a b", false},
        {"/v1/local-client/ads#x", false},
        {"", false},
    };
    for (const auto& [path, ok] : cases) {
        auto checked = check_ads_path(path);
        if (ok) EXPECT_EQ(checked.value_or("refused"), path) << path;
        else EXPECT_EQ(checked ? std::string("passed") : checked.error(), "ads_path_invalid: " + path) << path;
    }
}

TEST(RequestChecks, ConnectorIdsAreExact) {
    EXPECT_EQ(parse_connector_id("fal").value(), ConnectorKind::fal);
    EXPECT_EQ(parse_connector_id("openrouter").value(), ConnectorKind::openrouter);
    for (std::string_view bad : {"OpenAI", " openai", "", "fal "})
        EXPECT_EQ(parse_connector_id(bad).error(), "connector_unknown") << bad;
}

TEST(RequestChecks, PortableFileNames) {
    std::string three_bytes;
    for (int i = 0; i < 40; ++i) three_bytes += "\u20ac";
    const std::pair<std::string, bool> cases[] = {
        {"  My Game  ", true}, {three_bytes, true}, {three_bytes + "\u20ac", false}, {std::string(121, 'a'), false},
        {"name.", false},      {"..", false},       {"a:b", false},                  {"a\tb", false},
        {"a\u0085b", false},   {"a|b", false},      {"   ", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(is_portable_file_name(name), ok) << name;
}

}  // namespace
}  // namespace zembrook::lifecycle

#include "lifecycle/dropped_folders.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::lifecycle {
namespace {

namespace fs = std::filesystem;

TEST(DroppedFolders, AFolderGivesItsPicturesAndTextsInOrderUpToEight) {
    test::TempDir dir;
    fs::create_directories(dir / "pics/sub");
    for (int i = 11; i >= 0; --i) test::write_file(dir / "pics" / ("p" + std::to_string(10 + i) + ".PNG"), "x");
    test::write_file(dir / "pics/notes.bin", "x");
    test::write_file(dir / "pics/sub/deep.png", "x");
    test::write_file(dir / "pics/png", "x");
    fs::create_directories(dir / "texts");
    for (int i = 1; i <= 7; ++i) test::write_file(dir / "texts" / ("t" + std::to_string(i) + ".md"), "x");
    test::write_file(dir / "one.bin", "x");

    auto pics = expand_dropped_folders({(dir / "pics").string()});
    ASSERT_TRUE(pics) << pics.error();
    ASSERT_EQ(pics->files.size(), 8u);
    EXPECT_EQ(pics->files.front(), (dir / "pics/p10.PNG").string());
    EXPECT_EQ(pics->files.back(), (dir / "pics/p17.PNG").string());
    EXPECT_EQ(pics->left_out, 4u);

    auto mixed = expand_dropped_folders({(dir / "one.bin").string(), (dir / "missing").string(), (dir / "texts").string()});
    ASSERT_TRUE(mixed) << mixed.error();
    EXPECT_EQ(mixed->files[0], (dir / "one.bin").string());
    EXPECT_EQ(mixed->files[1], (dir / "missing").string());
    EXPECT_EQ(mixed->files[2], (dir / "texts/t1.md").string());
    EXPECT_EQ(mixed->files.size(), 8u);
    EXPECT_EQ(mixed->left_out, 1u);
}

}  // namespace
}  // namespace zembrook::lifecycle
