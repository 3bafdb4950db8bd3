// The archive downloader against the stand-in origin on 127.0.0.1: its
// answers and texts, the file it leaves, its progress events, and the cancel
// registry that stops it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/hashing.hpp"
#include "ipc/event_bus.hpp"
#include "projects/archive_download.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"
#include "support/time_scale.hpp"
#include "template-origin/template_origin.hpp"

namespace zembrook::projects {
namespace {

namespace fs = std::filesystem;
using test::TemplateOrigin;

constexpr std::string_view kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The progress events of one job id, as the page receives them.
class ProgressEvents {
public:
    explicit ProgressEvents(std::string id) : id_(std::move(id)) {
        sink_ = ipc::event_bus().listen("template-download-progress", [this](std::string_view payload) {
            std::lock_guard lock(mutex_);
            if (payload.find("\"id\":\"" + id_ + "\"") != std::string_view::npos) seen_.emplace_back(payload);
        });
    }
    ~ProgressEvents() { ipc::event_bus().remove_sink(sink_); }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::string id_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
    ipc::EventBus::SinkId sink_ = 0;
};

std::string event(std::string_view id, std::uint64_t received, std::optional<std::uint64_t> total) {
    return "{\"id\":\"" + std::string(id) + "\",\"step\":\"download\",\"received\":" + std::to_string(received) +
           ",\"total\":" + (total ? std::to_string(*total) : "null") + "}";
}

class ArchiveDownload : public ::testing::Test {
protected:
    DownloadJob job(std::string id, std::string path) {
        return DownloadJob{std::move(id), origin_.base_url() + path, folder_ / "game.zip.part", std::nullopt, false};
    }

    TemplateOrigin origin_;
    test::TempDir dir_{"zembrook-download"};
    fs::path folder_ = download_folder(dir_.path(), kTemplateDownloadsFolder).value();
    ipc::testing::TestApp app_;
};

TEST_F(ArchiveDownload, MakesItsFolderPrivate) {
    struct stat st {};
    ASSERT_EQ(::lstat(folder_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    fs::create_symlink(dir_.path() / "elsewhere", dir_.path() / kCreatorDownloadsFolder);
    EXPECT_TRUE(download_folder(dir_.path(), kCreatorDownloadsFolder).error().starts_with("own_folder_is_link:"));
}

// Each case puts answers on the origin, downloads "/a.zip" and checks the
// answer and whether a file is left.
struct DownloadCase {
    std::string_view name;
    std::function<void(TemplateOrigin&)> serve;
    bool https_only = false;
    std::optional<std::uint64_t> limit;
    std::string_view error;  // empty: the download succeeds with the digest of "zip bytes"
    bool file_left = false;  // after a failure
    std::string_view path = "/a.zip";
};

void serve_body(TemplateOrigin& o, TemplateOrigin::Answer a) { o.put("/a.zip", std::move(a)); }

// A chain of `count` redirects ending at "/a.zip".
void chain(TemplateOrigin& o, int count) {
    o.put("/a.zip", {200, "zip bytes"});
    for (int i = 1; i <= count; ++i)
        o.redirect("/hop" + std::to_string(i), i == 1 ? "/a.zip" : "/hop" + std::to_string(i - 1));
}

TEST_F(ArchiveDownload, AnswersEachOutcome) {
    using L = TemplateOrigin::Length;
    const DownloadCase cases[] = {
        {"plain", [](auto& o) { serve_body(o, {200, "zip bytes"}); }, false, 100, "", false},
        {"status", [](auto& o) { serve_body(o, {404, "gone"}); }, false, {},
         "template_download_failed: The server returned HTTP 404.", false},
        {"stated over limit", [](auto& o) { serve_body(o, {200, "x", L::lying, 9'000'000'000}); }, false,
         kSharedGameDownloadLimit, "download_too_large: The file is 8.4 GB, more than Zembrook downloads for a project.",
         false},
        {"stated MB over limit", [](auto& o) { serve_body(o, {200, std::string(3 << 20, 'x')}); }, false, 1 << 20,
         "download_too_large: The file is 3.0 MB, more than Zembrook downloads for a project.", false},
        {"counted over limit", [](auto& o) { serve_body(o, {200, std::string(5000, 'x'), L::none}); }, false, 1000,
         "download_too_large: The file is larger than Zembrook downloads for a project.", false},
        {"ends short", [](auto& o) { serve_body(o, {200, "zip", L::lying, 100}); }, false, {},
         "template_download_failed: The download stopped (Transferred a partial file).", true},
        {"http redirect, shared game",
         [](auto& o) {
             o.put("/b.zip", {200, "zip bytes"});
             o.redirect("/a.zip", o.base_url() + "/b.zip");
         }, true, {},
         "template_download_failed: The download did not start (a redirect left https).", false},
        {"http redirect, template",
         [](auto& o) {
             o.put("/b.zip", {200, "zip bytes"});
             o.redirect("/a.zip", o.base_url() + "/b.zip", 301);
         }, false, {},
         "", false},
        {"https redirect, shared game", [](auto& o) { o.redirect("/a.zip", "https://127.0.0.1:1/b.zip", 307); }, true,
         {}, "template_download_failed: The download did not start (Couldn't connect to server).", false},
        {"redirect to ftp", [](auto& o) { o.redirect("/a.zip", "ftp://127.0.0.1/b.zip"); }, false, {},
         "template_download_failed: The download did not start (a redirect left http and https).", false},
        {"nine redirects", [](auto& o) { chain(o, 9); }, false, {}, "", false, "/hop9"},
        {"ten redirects", [](auto& o) { chain(o, 10); }, false, {},
         "template_download_failed: The download did not start (too many redirects).", false, "/hop10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateOrigin origin;
        c.serve(origin);
        fs::path destination = folder_ / (std::string(c.name) + ".zip.part");
        DownloadJob j{"t-" + std::string(c.name), origin.base_url() + std::string(c.path), destination, c.limit,
                      c.https_only};
        auto got = download_archive(app_, j);
        if (c.error.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, sha256_hex("zip bytes"));
            EXPECT_EQ(test::read_file(destination), "zip bytes");
            struct stat st {};
            ASSERT_EQ(::lstat(destination.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.error);
            EXPECT_EQ(fs::exists(fs::symlink_status(destination)), c.file_left);
        }
    }
}

TEST_F(ArchiveDownload, AnEmptyBodyGivesTwoEventsAndTheEmptyDigest) {
    origin_.put("/empty.zip", {200, ""});
    ProgressEvents events("empty");
    auto j = job("empty", "/empty.zip");
    EXPECT_EQ(download_archive(app_, j).value(), kEmptyDigest);
    EXPECT_EQ(events.seen(), (std::vector<std::string>{event("empty", 0, 0), event("empty", 0, 0)}));
    EXPECT_EQ(fs::file_size(j.destination), 0u);
}

TEST_F(ArchiveDownload, ReportsProgressEveryFourMebibytes) {
    std::string body(13 << 20, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
    origin_.put("/big.zip", {200, body, TemplateOrigin::Length::none});
    ProgressEvents events("big");
    auto j = job("big", "/big.zip");
    EXPECT_EQ(download_archive(app_, j).value(), sha256_hex(body));
    EXPECT_EQ(test::read_file(j.destination), body);

    auto seen = events.seen();
    ASSERT_GE(seen.size(), 4u);  // the start, at least 3 after 4 MiB each, the end
    EXPECT_EQ(seen.front(), event("big", 0, std::nullopt));
    EXPECT_EQ(seen.back(), event("big", body.size(), std::nullopt));
    std::uint64_t last = 0;
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        auto received = codec::Json::parse(seen[i]).value().find("received")->as_u64().value();
        EXPECT_GE(received - last, 4u << 20) << seen[i];
        last = received;
    }
}

// A file or a link already at the destination is neither overwritten nor
// followed.
TEST_F(ArchiveDownload, NeverWritesOverOrThroughAnExistingName) {
    origin_.put("/a.zip", {200, "zip bytes"});
    auto j = job("exists", "/a.zip");
    test::write_file(j.destination, "earlier");
    EXPECT_EQ(download_archive(app_, j).error(), "template_download_failed: File exists (os error 17)");
    EXPECT_EQ(test::read_file(j.destination), "earlier");

    fs::remove(j.destination);
    const fs::path outside = dir_.path() / "outside.txt";
    fs::create_symlink(outside, j.destination);
    EXPECT_EQ(download_archive(app_, j).error(), "template_download_failed: File exists (os error 17)");
    EXPECT_FALSE(fs::exists(outside));
}

TEST(CancelRegistry, HoldsEachIdOnceUntilATakeRemovesIt) {
    EXPECT_FALSE(is_cancel_requested("reg"));
    EXPECT_FALSE(take_cancel("reg"));
    request_cancel("reg");
    request_cancel("reg");
    EXPECT_TRUE(is_cancel_requested("reg"));
    EXPECT_EQ(cancel_stop_check("reg")().error(), kTemplateCancelled);
    EXPECT_TRUE(is_cancel_requested("reg"));  // the stop check only looks
    EXPECT_FALSE(is_cancel_requested("reg-pro"));
    EXPECT_TRUE(take_cancel("reg"));
    EXPECT_FALSE(take_cancel("reg"));  // one entry, taken once
    EXPECT_TRUE(cancel_stop_check("reg")().has_value());

    request_cancel("");
    EXPECT_TRUE(take_cancel(""));
}

// A request made before the download stops it before anything is written;
// only the caller's own take clears a stale one.
TEST_F(ArchiveDownload, ACancelBeforeTheStartStopsItUnlessTheCallerClearsIt) {
    origin_.put("/a.zip", {200, "zip bytes"});
    ProgressEvents events("early");
    auto j = job("early", "/a.zip");
    request_cancel("early");
    EXPECT_EQ(download_archive(app_, j).error(), kTemplateCancelled);
    EXPECT_FALSE(fs::exists(j.destination));
    EXPECT_TRUE(events.seen().empty());
    EXPECT_FALSE(is_cancel_requested("early"));  // the download's check took it

    request_cancel("early");
    EXPECT_TRUE(take_cancel("early"));  // the caller clears a stale request before it starts
    EXPECT_EQ(download_archive(app_, j).value(), sha256_hex("zip bytes"));
}

TEST_F(ArchiveDownload, ACancelDuringTheBodyStopsAfterTheNextChunkAndDeletesTheFile) {
    origin_.put("/slow.zip", {200, std::string(3 << 20, 'z'), TemplateOrigin::Length::exact, 0, "", 1 << 20});
    auto j = job("slow", "/slow.zip");
    std::optional<Result<std::string>> got;
    std::thread download([&] { got = download_archive(app_, j); });
    ASSERT_TRUE(origin_.wait_until_stalled());
    request_cancel("slow");
    origin_.release();
    download.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->error(), kTemplateCancelled);
    EXPECT_FALSE(fs::exists(j.destination));
    EXPECT_FALSE(is_cancel_requested("slow"));
}

TEST_F(ArchiveDownload, ACancelEndsADownloadWhoseServerSendsNothingMore) {
    // The server stalls and never goes on by itself: Cancel must not wait
    // for a piece that does not come.
    // Its head goes out, then not one byte of the body.
    origin_.put("/stuck.zip", {200, std::string(3 << 20, 'z'), TemplateOrigin::Length::exact, 0, "", 0});
    auto j = job("stuck", "/stuck.zip");
    auto got = std::async(std::launch::async, [&] { return download_archive(app_, j); });
    ASSERT_TRUE(origin_.wait_until_stalled());
    request_cancel("stuck");
    const bool ended = got.wait_for(test::scaled(std::chrono::seconds(30))) == std::future_status::ready;
    origin_.release();  // lets the origin's connection end either way
    ASSERT_TRUE(ended);
    EXPECT_EQ(got.get().error(), kTemplateCancelled);
    EXPECT_FALSE(fs::exists(j.destination));
    EXPECT_FALSE(is_cancel_requested("stuck"));
}

}  // namespace
}  // namespace zembrook::projects
