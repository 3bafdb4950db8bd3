// Whether a newer version exists, against a local stand-in of the release
// notice; the version rule; the update requirement's override.

#include <gtest/gtest.h>

#include <cstdlib>

#include "account/server_address.hpp"
#include "base/app_version.hpp"
#include "codec/record.hpp"
#include "diagnostics/release_notice.hpp"
#include "lifecycle/local_updates.hpp"
#include "release-service/release_service.hpp"
#include "support/test_host.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::lifecycle {
namespace {

TEST(VersionTriple, ReadsOnlyThreePlainNumbers) {
    EXPECT_EQ(parse_version_triple("3.10.0"), (VersionTriple{3, 10, 0}));
    EXPECT_EQ(parse_version_triple("0.0.18446744073709551615"), (VersionTriple{0, 0, 18446744073709551615ull}));
    for (std::string_view bad : {"3.8", "3.08.0", "3.7.8.1", "3.7.8-beta", " 3.7.8", "3..8", "", "3.7.18446744073709551616",
                                 "+3.7.8"})
        EXPECT_EQ(parse_version_triple(bad), std::nullopt) << bad;
}

TEST(ServerAddress, HttpsOnTheProductsHostAndLoopbackInTestBuilds) {
    EXPECT_EQ(check_account_server_url("https://api.zembrook.com/").value(), "https://api.zembrook.com");
    EXPECT_EQ(check_account_server_url("http://127.0.0.1:8080").value(), "http://127.0.0.1:8080");
    for (std::string_view bad : {"http://api.zembrook.com", "https://zembrook.com.evil.example", "https://api.zembrook.com/v1",
                                 "http://localhost:80", "http://127.0.0.1:80/x", "https://evil.example"})
        EXPECT_FALSE(check_account_server_url(bad)) << bad;
}

struct ServiceEnv {
    test::FakeReleaseService service;
    ServiceEnv() {
        setenv("ZEMBROOK_ACCOUNT_SERVER_URL", service.base_url().c_str(), 1);
        forget_linux_release_notice();
    }
    ~ServiceEnv() {
        unsetenv("ZEMBROOK_ACCOUNT_SERVER_URL");
        forget_linux_release_notice();
    }
};

TEST(LocalUpdates, StatusFollowsThePublishedVersion) {
    ServiceEnv env;
    struct Case { std::string body; std::string phase; std::optional<std::string> target; };
    const Case cases[] = {
        {R"({"latest":"3.7.8"})", "idle", std::nullopt},
        {R"({"latest":" 3.10.0 "})", "available", "3.10.0"},
        {R"({"latest":"3.8"})", "idle", std::nullopt},
        {R"({"latest":"3.08.0"})", "idle", std::nullopt},
        {R"({"latest":"3.7.7"})", "idle", std::nullopt},
        {R"({})", "idle", std::nullopt},
    };
    for (const auto& c : cases) {
        env.service.answer(200, c.body);
        auto status = build_local_update_status(true);
        EXPECT_EQ(status.phase, c.phase) << c.body;
        EXPECT_EQ(status.target_version, c.target) << c.body;
        EXPECT_EQ(status.current_version, std::string(kAppVersion));
    }
    EXPECT_EQ(env.service.last_request_line(), "GET /v1/linux/app/version HTTP/1.1");
    EXPECT_EQ(codec::write(build_local_update_status(false)),
              R"({"schemaVersion":"zembrook.local-update-status.v2","authority":"local_nonproduction_debug_macos_only",)"
              R"("phase":"idle","currentVersion":")" + std::string(kAppVersion) +
                  R"(","targetVersion":null,"operationId":null,"packageVerified":false,"inventoryVerified":false,)"
                  R"("installAuthorized":false,"restartRequired":false,"retainedAttemptCount":0,"preparedAttemptCount":0,)"
                  R"("preparingStage":null,"preparingPercent":null,"downloadAttempts":null,"downloadBytes":null,)"
                  R"("errorCode":null,"heldBy":null})");
}

TEST(LocalUpdates, ACachedNoticeIsReusedAndAFailedFetchKeepsIt) {
    ServiceEnv env;
    env.service.answer(200, R"({"latest":"4.0.0","downloadPage":"http://plain.example/dl"})");
    EXPECT_EQ(build_local_update_status(false).phase, "available");
    EXPECT_EQ(build_local_update_status(false).phase, "available");
    EXPECT_EQ(env.service.requests(), 1);
    // Not https: the built-in page is kept.
    EXPECT_EQ(read_linux_release_notice(false)->download_page, std::string(kBuiltInDownloadPage));

    env.service.answer(503, "busy");
    EXPECT_EQ(build_local_update_status(true).target_version, "4.0.0");
    EXPECT_EQ(env.service.requests(), 2);
    env.service.answer(200, "not json");
    EXPECT_EQ(build_local_update_status(true).phase, "available");
}

TEST(LocalUpdates, NoServiceMeansNoUpdate) {
    setenv("ZEMBROOK_ACCOUNT_SERVER_URL", "http://127.0.0.1:1", 1);
    forget_linux_release_notice();
    EXPECT_EQ(build_local_update_status(true).phase, "idle");
    unsetenv("ZEMBROOK_ACCOUNT_SERVER_URL");
}

// An asked-for check that cannot read the notice fails with the notice's
// code (the page's "Couldn't reach the update server" sentence), never with
// "you're on the latest version"; the notice there was stays for the status.
TEST(LocalUpdates, AFailedCheckIsAnsweredAsAFailure) {
    ServiceEnv env;
    env.service.answer(200, R"({"latest":"4.0.0"})");
    ASSERT_EQ(check_for_local_update().value().phase, "available");

    struct Case { std::optional<int> status; std::string body; std::string code; };
    const Case cases[] = {
        {std::nullopt, "", "update_manifest_fetch_failed.connect_failed:"},  // nothing listens
        {503, "busy", "update_manifest_fetch_failed.http_503:"},
        {200, "not json", "update_manifest_invalid:"},
        {200, "[1]", "update_manifest_invalid:"},
    };
    for (const auto& c : cases) {
        if (c.status) {
            env.service.answer(*c.status, c.body);
            setenv("ZEMBROOK_ACCOUNT_SERVER_URL", env.service.base_url().c_str(), 1);
        } else {
            setenv("ZEMBROOK_ACCOUNT_SERVER_URL", "http://127.0.0.1:1", 1);
        }
        auto checked = check_for_local_update();
        ASSERT_FALSE(checked) << c.code;
        EXPECT_TRUE(checked.error().starts_with(c.code)) << checked.error();
        EXPECT_EQ(build_local_update_status(false).target_version, "4.0.0") << c.code;
    }
}

TEST(UpdateRequirement, ComesOnlyFromTheOverride) {
    test::TempDir data;
    ipc::testing::TestState state(data.path());
    struct Case { std::optional<std::string> value; std::string error; std::string minimum; bool required; };
    const Case cases[] = {
        {std::nullopt, "update_requirement_platform_unsupported", "", false},
        {"   ", "update_requirement_platform_unsupported", "", false},
        {"3.8", "update_requirement_override_invalid", "", false},
        {std::string(kAppVersion), "", std::string(kAppVersion), false},
        {" 3.8.0 ", "", "3.8.0", true},
        {"3.10.0", "", "3.10.0", true},
        {"3.7.7", "", "3.7.7", false},
    };
    for (const auto& c : cases) {
        if (c.value) setenv("ZEMBROOK_TEST_MINIMUM_SUPPORTED_VERSION", c.value->c_str(), 1);
        else unsetenv("ZEMBROOK_TEST_MINIMUM_SUPPORTED_VERSION");
        auto answer = check_update_requirement(state);
        if (!c.error.empty()) {
            EXPECT_EQ(answer ? std::string("answered") : answer.error(), c.error) << c.value.value_or("unset");
            continue;
        }
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->minimum_supported, c.minimum);
        EXPECT_EQ(answer->required, c.required) << c.minimum;
        EXPECT_TRUE(answer->overridden);
    }
    unsetenv("ZEMBROOK_TEST_MINIMUM_SUPPORTED_VERSION");
    flush_product_events_at_exit(state.local_db_path());
}

}  // namespace
}  // namespace zembrook::lifecycle
