// The install page opened once: the stored marker that ends the hand-off,
// the service's question against a local stand-in on 127.0.0.1, and the page
// handed to the stand-in opener.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "lifecycle/install_page.hpp"
#include "play_packs/install_handoff.hpp"
#include "release-service/release_service.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::lifecycle {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey = "0123456789abcdef";
constexpr std::string_view kPage = "https://zembrook.com/installed?mid=local_client_x";

struct Env {
    const char* name;
    std::optional<std::string> old;
    Env(const char* n, const std::string& value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        ::setenv(n, value.c_str(), 1);
    }
    ~Env() {
        if (old) ::setenv(name, old->c_str(), 1);
        else ::unsetenv(name);
    }
};

struct Install {
    test::TempDir dir;
    fs::path db_path = dir / "local-state-v1.sqlite3";
    fs::path opened = dir / "opened.txt";
    test::FakeReleaseService service;
    Env url{"ZEMBROOK_ACCOUNT_SERVER_URL", service.base_url()};
    Env open_log{"XDG_OPEN_STANDIN_LOG", opened.string()};
    Env path{"PATH", test::fakes_dir() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};

    std::optional<std::string> marker() {
        auto db = open_local_state_db(db_path);
        EXPECT_TRUE(db);
        auto value = read_setting(*db, kInstallHandshakeSetting);
        EXPECT_TRUE(value);
        return *value;
    }
    void store(std::string_view key, std::string_view value) {
        auto db = open_local_state_db(db_path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(upsert_setting(*db, key, value));
    }
    std::string opened_pages() { return fs::exists(opened) ? test::read_file(opened) : ""; }
};

TEST(InstallHandoff, AnyStoredMarkerEndsItAndItRunsOncePerProcess) {
    struct Case {
        std::optional<std::string_view> stored;
        bool due;
    } cases[] = {{std::nullopt, true}, {"", true}, {"1", false}, {"download_key", false}, {"0", false}};
    for (const auto& c : cases) {
        Install in;
        if (c.stored) in.store(kInstallHandshakeSetting, *c.stored);
        EXPECT_EQ(install_handoff_due(in.db_path), c.due) << c.stored.value_or("(none)");
    }
    Install in;
    test::write_file(in.dir / "a-file", "x");
    EXPECT_FALSE(install_handoff_due(in.dir / "a-file/db.sqlite3"));
    EXPECT_TRUE(claim_install_handoff(in.db_path));
    EXPECT_FALSE(claim_install_handoff(in.db_path));
}

TEST(InstallHandoff, TheServiceSaysWhetherThePageDidItsWork) {
    struct Case {
        int status;
        std::string body;
        bool done;
    } cases[] = {
        {200, R"({"skipPage":true})", true},
        {201, R"({"skipPage":true,"other":1})", true},
        {200, R"({"skipPage":false})", false},
        {200, R"({})", false},
        {200, R"({"skipPage":null})", false},
        {500, R"({"skipPage":true})", false},
        {200, "skipPage", false},
    };
    for (const auto& c : cases) {
        Install in;
        in.service.answer(c.status, c.body);
        EXPECT_EQ(check_install_page_opened_for_key(in.db_path, std::string(kKey)), c.done) << c.status << c.body;
        EXPECT_EQ(in.service.last_request_line(), "GET /v1/desktop/install-page?dk=0123456789abcdef HTTP/1.1");
        EXPECT_EQ(in.marker(), c.done ? std::optional<std::string>("download_key") : std::nullopt) << c.body;
    }
    Install in;
    EXPECT_FALSE(check_install_page_opened_for_key(in.db_path, std::nullopt));
    EXPECT_EQ(in.service.requests(), 0);
    Env nowhere("ZEMBROOK_ACCOUNT_SERVER_URL", "http://127.0.0.1:1");
    EXPECT_FALSE(check_install_page_opened_for_key(in.db_path, std::string(kKey)));
    EXPECT_EQ(in.marker(), std::nullopt);
}

TEST(InstallPage, OpensThePageAndMarksItOnlyWhenTheBrowserStarted) {
    Install in;
    EXPECT_TRUE(open_install_page_and_mark(in.db_path, kPage));
    EXPECT_EQ(in.opened_pages(), std::string(kPage) + "\n");
    EXPECT_EQ(in.marker(), "1");

    Install broken;
    test::TempDir empty;
    Env no_opener("PATH", empty.str());
    EXPECT_FALSE(open_install_page_and_mark(broken.db_path, kPage));
    EXPECT_EQ(broken.marker(), std::nullopt);
}

TEST(InstallPage, OnceAsksTheServiceBeforeOpening) {
    {
        Install in;
        in.store("download_visitor_key", kKey);
        in.service.answer(200, R"({"skipPage":true})");
        open_install_page_once(in.db_path, kPage);
        EXPECT_EQ(in.opened_pages(), "");
        EXPECT_EQ(in.marker(), "download_key");
    }
    {
        Install in;
        in.store("download_visitor_key", kKey);
        in.service.answer(200, R"({"skipPage":false})");
        open_install_page_once(in.db_path, kPage);
        EXPECT_EQ(in.opened_pages(), std::string(kPage) + "\n");
        EXPECT_EQ(in.marker(), "1");
        EXPECT_EQ(in.service.requests(), 1);
    }
}

}  // namespace
}  // namespace zembrook::lifecycle
