#include <gtest/gtest.h>

#include <string>

#include "base/hashing.hpp"

namespace zembrook {
namespace {

TEST(Hashing, Sha256MatchesKnownDigests) {
    struct Case { std::string_view bytes, hex; };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256_hex(c.bytes), c.hex) << c.bytes;
        EXPECT_EQ(hash_sha256_hex(c.bytes), c.hex) << c.bytes;
        EXPECT_EQ(hex_lower(sha256_digest(c.bytes)), c.hex) << c.bytes;
    }
}

TEST(Hashing, RunningHashEqualsOneShot) {
    std::string data(100000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
    Sha256 hasher;
    for (std::size_t i = 0; i < data.size(); i += 4093) hasher.update(std::string_view(data).substr(i, 4093));
    EXPECT_EQ(hasher.finish(), sha256_digest(data));
}

TEST(Hashing, HexEncodesAllOrAPrefix) {
    const std::string bytes("\x00\x0f\xab\xff", 4);
    struct Case { std::size_t count; std::string_view appended; };
    const Case cases[] = {{0, ""}, {1, "00"}, {3, "000fab"}, {4, "000fabff"}, {9, "000fabff"}};
    for (const auto& c : cases) {
        std::string out = "x";
        append_hex_prefix(bytes, c.count, out);
        EXPECT_EQ(out, "x" + std::string(c.appended)) << c.count;
    }
    std::string all;
    encode_hex_lower(bytes, all);
    EXPECT_EQ(all, "000fabff");
}

TEST(Hashing, TagsANameWithTheFirstFourBytesOfThePathDigest) {
    // SHA-256 of "/a" begins 6a50dc85.
    EXPECT_EQ(tag_with_path_hash("godot", "/a"), "godot-6a50dc85");
    EXPECT_EQ(tag_with_path_hash("godot", "/a"), tag_with_path_hash("godot", "/a"));
    EXPECT_NE(tag_with_path_hash("godot", "/b"), tag_with_path_hash("godot", "/a"));
}

TEST(Base64, StrictDecodingRefusesEveryOtherSpelling) {
    const struct {
        std::string text, answer;
    } cases[] = {
        {"", ""},
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YQ==", "a"},
        {"YWJjZA==", "abcd"},
        {"YWJ", "base64_invalid"},      // padding missing
        {"YR==", "base64_invalid"},     // unused bits set
        {"YWI9", "ab="},
        {"Y===", "base64_invalid"},
        {"YW=j", "base64_invalid"},     // padding inside
        {"YW\nJj", "base64_invalid"},   // a line break inside
        {"YW Jj", "base64_invalid"},
        {"YW-_", "base64_invalid"},     // the URL alphabet is another spelling
    };
    for (const auto& c : cases) {
        auto decoded = base64_decode_strict(c.text, 64);
        EXPECT_EQ(decoded ? *decoded : decoded.error(), c.answer) << c.text;
    }
    EXPECT_EQ(base64_decode_strict("YWJjZA==", 7).error(), "base64_too_large");
    EXPECT_EQ(base64_decode_strict(base64_encode(std::string(1000, '\xff')), 2000).value(), std::string(1000, '\xff'));
}

}  // namespace
}  // namespace zembrook
