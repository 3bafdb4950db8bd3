// Template fetches over the real HTTP client against the stand-in origin on
// 127.0.0.1: the lock keeps its real addresses, and the test's downloader
// sends them to the stand-in.

#include "engines/templates_fetch.hpp"

#include <zstd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/hashing.hpp"
#include "support/temp_dir.hpp"
#include "template_origin.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using test::TemplateOrigin;

std::string compress(const std::string& plain) {
    std::string out(ZSTD_compressBound(plain.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 3));
    return out;
}

struct Fixture {
    test::TempDir dir;
    TemplateOrigin origin;
    ExportTemplateFetchLock lock = load_export_template_fetch_lock().value();
    std::string plain;
    std::string compressed;
    std::vector<std::string> events;

    Fixture() {
        for (int i = 0; i < 700000; ++i) plain += static_cast<char>('a' + (i * 7 + i / 13) % 26);
        set_windows_member(plain, compress(plain));
    }
    // The Windows member (position 1) pinned to these bytes, served by the stand-in.
    void set_windows_member(const std::string& file_bytes, const std::string& zstd_bytes) {
        compressed = zstd_bytes;
        auto& m = lock.members.windows_x86_64;
        m.bytes = file_bytes.size();
        m.sha256 = sha256_hex(file_bytes);
        m.fetch_url = lock.origin_prefix + "sha256/" + m.sha256 + "/" + m.file;
        m.zstd = {m.fetch_url + ".zst", compressed.size(), sha256_hex(compressed)};
        serve(TemplateOrigin::Answer{200, compressed});
    }
    void serve(TemplateOrigin::Answer answer) { origin.put(local_path(lock.members.windows_x86_64.zstd.fetch_url), answer); }
    std::string local_path(const std::string& url) const { return url.substr(url.find("/bootstrap/")); }
    fs::path cached() const { return dir / "cache" / lock.members.windows_x86_64.sha256 / lock.members.windows_x86_64.file; }

    TemplateDownloader downloader() {
        return [this](std::string_view url, std::uint64_t limit, const std::function<bool(std::uint64_t)>& progress) {
            auto client = open_export_template_http_client().value();
            return download_template_bytes(client, origin.base_url() + local_path(std::string(url)), limit, progress);
        };
    }
    Result<fs::path> fetch(std::optional<fs::path> seed = std::nullopt) {
        events.clear();
        return fetch_export_template_member(lock, 1, dir / "cache", seed, downloader(), [this](const TemplateFetchEvent& e) {
            if (std::holds_alternative<TemplateDownloadStarted>(e)) events.push_back("started");
            if (std::holds_alternative<TemplateReady>(e)) events.push_back("ready");
            if (auto* p = std::get_if<TemplateProgress>(&e)) events.push_back("progress " + std::to_string(p->received));
        });
    }
};

TEST(TemplateFetch, DownloadsOnceThenServesTheCache) {
    Fixture f;
    auto first = f.fetch();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, f.cached());
    EXPECT_EQ(test::read_file(f.cached()), f.plain);
    EXPECT_EQ(f.origin.requests(), 1);
    EXPECT_EQ(f.origin.last_header("Accept-Encoding"), "identity");
    ASSERT_FALSE(f.events.empty());
    EXPECT_EQ(f.events.front(), "started");
    EXPECT_EQ(f.events.back(), "progress " + std::to_string(f.compressed.size()));

    auto again = f.fetch();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(f.origin.requests(), 1);
    EXPECT_EQ(f.events, std::vector<std::string>{"ready"});

    // One changed byte in the cache: fetched again and replaced.
    std::string changed = f.plain;
    changed[1000] ^= 1;
    test::write_file(f.cached(), changed);
    ASSERT_TRUE(f.fetch());
    EXPECT_EQ(f.origin.requests(), 2);
    EXPECT_EQ(test::read_file(f.cached()), f.plain);
}

TEST(TemplateFetch, SeedsOnlyAMatchingCopy) {
    Fixture f;
    const auto& file = f.lock.members.windows_x86_64.file;
    std::string wrong = f.plain;
    wrong[0] ^= 1;
    test::write_file(f.dir / "bad-seed" / file, wrong);
    ASSERT_TRUE(f.fetch(f.dir / "bad-seed"));
    EXPECT_EQ(f.origin.requests(), 1);

    fs::remove_all(f.dir / "cache");
    test::write_file(f.dir / "seed" / file, f.plain);
    ASSERT_TRUE(f.fetch(f.dir / "seed"));
    EXPECT_EQ(f.origin.requests(), 1);
    EXPECT_EQ(f.events, std::vector<std::string>{"ready"});
    EXPECT_EQ(test::read_file(f.cached()), f.plain);
}

TEST(TemplateFetch, RefusesWhatTheOriginGetsWrongAndCachesNothing) {
    Fixture f;
    const std::string id = f.lock.members.windows_x86_64.id;
    const auto size = std::to_string(f.compressed.size());
    std::string flipped = f.compressed;
    flipped[flipped.size() / 2] ^= 1;
    struct Case {
        const char* name;
        TemplateOrigin::Answer answer;
        std::string error;
    };
    const Case cases[] = {
        {"404", {404, "gone"}, "export_template_fetch_http_status:404"},
        {"short", {200, f.compressed.substr(1)},
         "export_template_fetch_zstd_size_mismatch:" + id + ":expected=" + size +
             ":actual=" + std::to_string(f.compressed.size() - 1)},
        {"long, unannounced", {200, f.compressed + "x", TemplateOrigin::Length::none},
         "export_template_fetch_download_limit"},
        {"long, announced", {200, f.compressed + "x"}, "export_template_fetch_download_limit"},
        {"lying length", {200, "x", TemplateOrigin::Length::lying, f.compressed.size() + 1},
         "export_template_fetch_download_limit"},
        {"one changed byte", {200, flipped}, "export_template_fetch_zstd_digest_mismatch:" + id},
    };
    for (const auto& c : cases) {
        f.serve(c.answer);
        auto fetched = f.fetch();
        ASSERT_FALSE(fetched) << c.name;
        EXPECT_EQ(fetched.error(), c.error) << c.name;
        EXPECT_FALSE(fs::exists(f.cached().parent_path())) << c.name;
    }
}

TEST(TemplateFetch, OutputOverTheSizeStopsOneByteOver) {
    Fixture f;
    // The lock says one byte less than the stream expands to.
    const std::string cut = f.plain.substr(0, f.plain.size() - 1);
    const std::string stream = compress(f.plain);
    f.set_windows_member(cut, stream);
    auto& m = f.lock.members.windows_x86_64;
    m.zstd = {m.fetch_url + ".zst", stream.size(), sha256_hex(stream)};
    f.serve(TemplateOrigin::Answer{200, stream});
    auto fetched = f.fetch();
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "export_template_fetch_size_mismatch:" + m.id + ":expected=" + std::to_string(cut.size()) +
                                   ":actual=" + std::to_string(f.plain.size()));
}

TEST(TemplateFetch, PrunesOnlyFoldersOfDigestsTheLockDropped) {
    Fixture f;
    const std::string stale(64, 'a');
    fs::create_directories(f.dir / "cache" / stale / "inner");
    test::write_file(f.dir / "cache" / std::string(64, 'b'), "a file");
    fs::create_directories(f.dir / "cache" / std::string(63, 'c'));
    fs::create_directories(f.dir / "cache" / std::string(64, 'D'));
    ASSERT_TRUE(f.fetch());
    EXPECT_FALSE(fs::exists(f.dir / "cache" / stale));
    EXPECT_TRUE(fs::exists(f.dir / "cache" / std::string(64, 'b')));
    EXPECT_TRUE(fs::exists(f.dir / "cache" / std::string(63, 'c')));
    EXPECT_TRUE(fs::exists(f.dir / "cache" / std::string(64, 'D')));
}

TEST(TemplateFetch, AStoppedDownloadIsCancelled) {
    Fixture f;
    auto client = open_export_template_http_client().value();
    auto url = f.origin.base_url() + f.local_path(f.lock.members.windows_x86_64.zstd.fetch_url);
    auto got = download_template_bytes(client, url, f.compressed.size(), [](std::uint64_t) { return false; });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "export_template_fetch_cancelled");
}

TEST(OfficialTemplateFetch, UnlistedVersionsAreNotFoundAndPlaceholdersNeverPass) {
    test::TempDir dir;
    TemplateOrigin origin;
    int downloads = 0;
    TemplateDownloader download = [&](std::string_view url, std::uint64_t limit,
                                      const std::function<bool(std::uint64_t)>& progress) {
        ++downloads;
        std::string path(url.substr(url.find("/bootstrap/")));
        origin.put(path, TemplateOrigin::Answer{200, "a body of the wrong size or digest"});
        auto client = open_export_template_http_client().value();
        return download_template_bytes(client, origin.base_url() + path, limit, progress);
    };
    auto none = fetch_official_export_template("4.4.beta1", "windows_release_x86_64.exe", dir.path(), download, {});
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value());
    auto no_web = fetch_official_export_template("4.6.stable", "web_debug.zip", dir.path(), download, {});
    ASSERT_TRUE(no_web) << no_web.error();
    EXPECT_FALSE(no_web->has_value());
    EXPECT_EQ(downloads, 0);

    // The built-in lock's sizes and digests are placeholders: whatever
    // arrives is refused (over the size, or of the wrong digest).
    auto fetched = fetch_official_export_template("4.7.2.stable", "web_debug.zip", dir.path(), download, {});
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(fetched.error() == "official_export_template_digest_mismatch" ||
                fetched.error() == "export_template_fetch_download_limit")
        << fetched.error();
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(fs::exists(dir / "official" / "4.7.2.stable"));
}

}  // namespace
}  // namespace zembrook::engines
