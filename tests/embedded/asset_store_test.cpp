#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <map>

#include "embedded/asset_pack.hpp"
#include "embedded/asset_store.hpp"

namespace zembrook::embedded {
namespace {

std::string brotli(const std::string& in) {
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                          reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

void put(std::string& out, const std::string& bytes) {
    auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out += bytes;
}

// A pack in the build's layout; values are stored as given (already compressed).
std::string make_pack(const std::map<std::string, std::string>& stored) {
    std::string out(kAssetPackMagic);
    out += std::string("\x01\x00\x00\x00", 4);
    auto n = static_cast<std::uint32_t>(stored.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    for (const auto& [key, bytes] : stored) {
        put(out, key);
        put(out, "");
        put(out, bytes);
    }
    return out;
}

const std::string kDocument = "<!doctype html><html><body>app</body></html>";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

struct Fixture {
    std::string pack;
    AssetStore store;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        f.pack = make_pack({
            {"/index.html", brotli(kDocument)},
            {"/README.md", brotli("# Public folder\n")},
            {"/fonts/Figtree-OFL.txt", brotli("Copyright (c) licence text\n")},
            {"/video-studio/godot-icon.svg", brotli("<svg xmlns='http://www.w3.org/2000/svg'></svg>")},
            {"/logo/zembrook-brandmark.png", brotli(kPng)},
            {"/metadata.json", brotli("{\"version\":0}")},
            {"/_expo/static/js/index-abc.js", brotli("console.log(1)")},
            {"/docs/index.html", brotli("<html><p>docs</p></html>")},
            {"/broken.txt", "not a brotli stream at all"},
        });
        auto parsed = AssetStore::from_pack({reinterpret_cast<const std::uint8_t*>(f.pack.data()), f.pack.size()});
        EXPECT_TRUE(parsed.has_value());
        f.store = std::move(*parsed);
        return f;
    }();
    return f;
}

struct RequestCase {
    std::string_view path;
    int status;
    std::string_view type;
    std::string_view body_prefix;
};
const RequestCase kRequests[] = {
    {"/", 200, "text/html", "<!doctype html>"},
    {"", 200, "text/html", "<!doctype html>"},
    {"/index", 200, "text/html", "<!doctype html>"},
    {"/chat/42", 200, "text/html", "<!doctype html>"},
    {"/_expo/static/js/missing.js", 200, "text/html", "<!doctype html>"},
    {"/_expo/static/js/index-abc.js", 200, "text/javascript", "console.log"},
    {"/README.md", 200, "text/html", "# Public"},
    {"/video-studio/godot-icon.svg", 200, "image/svg+xml", "<svg"},
    {"/logo/zembrook-brandmark.png", 200, "image/png", "\x89PNG"},
    {"/metadata.json", 200, "application/json", "{"},
    {"/fonts/Figtree%2DOFL.txt", 200, "text/plain", "Copyright"},
    {"/fonts/", 200, "text/html", "<!doctype html>"},
    {"/docs", 200, "text/html", "<html><p>docs"},
    {"/broken.txt", 200, "text/html", "<!doctype html>"},
};

TEST(AssetStore, AnswersRequestsWithFallbacksAndTypes) {
    for (const auto& c : kRequests) {
        auto answer = answer_asset_request(fixture().store, c.path);
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_EQ(answer.content_type, c.type) << c.path;
        EXPECT_TRUE(answer.body.starts_with(c.body_prefix)) << c.path << ": " << answer.body;
    }
}

TEST(AssetStore, AnswersNotFoundOnlyWhenTheDocumentIsMissing) {
    std::string pack = make_pack({{"/a.txt", brotli("a")}});
    auto store = AssetStore::from_pack({reinterpret_cast<const std::uint8_t*>(pack.data()), pack.size()});
    ASSERT_TRUE(store);
    auto answer = answer_asset_request(*store, "/nothing/here");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.content_type, "text/plain");
    EXPECT_EQ(answer.body, "asset not found: nothing/here");
}

TEST(AssetStore, ReadsDamagedOrTruncatedStreamsAsAbsent) {
    EXPECT_FALSE(fixture().store.read("/broken.txt"));
    std::string whole = brotli(std::string(20000, 'x') + "end");
    auto cut = whole.substr(0, whole.size() / 2);
    EXPECT_FALSE(brotli_decompress({reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()}));
    auto full = brotli_decompress({reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), 20003u);
}

TEST(AssetStore, RefusesMalformedPacks) {
    for (std::string pack : {std::string("ZBAX"), std::string("ZBAP\x02\x00\x00\x00", 8),
                             make_pack({{"/index.html", "x"}}).substr(0, 20)}) {
        auto store = AssetStore::from_pack({reinterpret_cast<const std::uint8_t*>(pack.data()), pack.size()});
        EXPECT_FALSE(store.has_value());
    }
}

TEST(AssetStore, PercentDecodingReplacesInvalidUtf8) {
    EXPECT_EQ(percent_decode_lossy("/a%20b"), "/a b");
    EXPECT_EQ(percent_decode_lossy("/%E2%82%AC"), "/\xE2\x82\xAC");
    EXPECT_EQ(percent_decode_lossy("/%FF"), "/\xEF\xBF\xBD");
    EXPECT_EQ(percent_decode_lossy("/%e2%82"), "/\xEF\xBF\xBD");
    EXPECT_EQ(percent_decode_lossy("/%zz%4"), "/%zz%4");
}

std::string sha256_source(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char b64[64] = {};
    int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

TEST(EmbeddedInterface, EveryFileReadsAndScriptsCarryTheirHashes) {
    const auto& store = AssetStore::embedded();
    ASSERT_TRUE(store.read("/index.html"));
    std::vector<std::string> expected;
    for (const auto& file : store.files()) {
        auto bytes = store.read(file.key);
        ASSERT_TRUE(bytes) << file.key;
        if (file.key.ends_with(".js") || file.key.ends_with(".mjs")) {
            expected.push_back(sha256_source(*bytes));
            EXPECT_TRUE(file.key.starts_with("/_expo/static/")) << file.key;
        }
    }
    std::vector<std::string> actual;
    for (const auto& h : store.script_hashes("/index.html")) {
        EXPECT_EQ(h.kind, HashKind::script);
        EXPECT_EQ(h.source.size(), 53u);
        actual.push_back(h.source);
    }
    // The boot document's theme script, the one inline script, comes last.
    auto document = *store.read("/index.html");
    auto body = document.find("<script>") + 8;
    expected.push_back(sha256_source(document.substr(body, document.find("</script>", body) - body)));
    EXPECT_FALSE(actual.empty());
    EXPECT_EQ(actual, expected);
}

// The document goes out with a policy that admits scripts of the app origin
// and the theme script's hash, and no child frames; other files carry none.
TEST(EmbeddedInterface, TheDocumentCarriesTheContentPolicy) {
    const auto& store = AssetStore::embedded();
    auto hashes = store.script_hashes("/index.html");
    ASSERT_FALSE(hashes.empty());
    const std::string policy = "script-src 'self' " + hashes.back().source +
                               "; frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'self'; form-action 'none'";
    for (const char* path : {"/", "/index.html", "/some/screen"})
        EXPECT_EQ(answer_asset_request(store, path).content_security_policy, policy) << path;
    for (const auto& file : store.files())
        if (file.key.ends_with(".js")) {
            EXPECT_EQ(answer_asset_request(store, file.key).content_security_policy, "") << file.key;
            break;
        }
}

}  // namespace
}  // namespace zembrook::embedded
