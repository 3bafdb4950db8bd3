// The desktop keyring and the creator's provider keys, against a real
// Secret Service (a private gnome-keyring, tests/support/with-keyring) and a
// local stand-in for the providers' APIs on 127.0.0.1.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "account/credential_store.hpp"
#include "account/provider_keys.hpp"
#include "codec/record.hpp"
#include "template-origin/template_origin.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kService = "com.zembrook.desktop.keyring-test.v1";

TEST(Keyring, StoresReadsReplacesAndClearsAnEntry) {
    ASSERT_TRUE(clear_keychain_secret(kService, "entry"));  // clearing a missing entry succeeds
    EXPECT_EQ(read_keychain_secret(kService, "entry").value(), std::nullopt);

    ASSERT_TRUE(store_keychain_secret(kService, "entry", "  spaced secret  "));
    EXPECT_EQ(read_keychain_secret(kService, "entry").value(), "  spaced secret  ");  // as stored, not trimmed
    EXPECT_EQ(read_keychain_secret(kService, "other").value(), std::nullopt);

    ASSERT_TRUE(store_keychain_secret(kService, "entry", "second"));
    EXPECT_EQ(read_keychain_secret(kService, "entry").value(), "second");

    ASSERT_TRUE(store_keychain_secret(kService, "entry", " \t "));
    EXPECT_EQ(read_keychain_secret(kService, "entry").value(), std::nullopt);  // only white space is no secret

    ASSERT_TRUE(clear_keychain_secret(kService, "entry"));
    EXPECT_EQ(read_keychain_secret(kService, "entry").value(), std::nullopt);
}

// Each case stores (or not) a key, serves an answer, and checks the status
// record's exact text and what reached the stand-in.
TEST(ProviderKeys, StatusOfAStoredKey) {
    test::TemplateOrigin provider;
    ASSERT_EQ(setenv("ZEMBROOK_TEST_PROVIDER_BASE_URL", provider.base_url().c_str(), 1), 0);
    struct Case {
        ConnectorKind kind;
        std::optional<std::string> key;
        std::string path;
        test::TemplateOrigin::Answer answer;
        std::string status;
        std::string header;  // the authentication header's value, when a request is due
    };
    const std::string long_name(65, 'n');
    const Case cases[] = {
        {ConnectorKind::openai, std::nullopt, "", {}, R"({"connected":false,"last4":null})", ""},
        {ConnectorKind::openai, "1234567", "", {}, R"({"connected":true,"last4":null})", ""},
        {ConnectorKind::openrouter, "  sk-or-12345678\n", "", {}, R"({"connected":true,"last4":"5678"})", ""},
        {ConnectorKind::fal, "fal-key-0001", "/v1/account/billing", {200, R"({"username":"  maker  "})"},
         R"({"connected":true,"last4":"0001","account":"maker"})", "Key fal-key-0001"},
        {ConnectorKind::fal, "fal-key-0002", "/v1/account/billing", {403, "{}"},
         R"({"connected":true,"last4":"0002"})", "Key fal-key-0002"},
        {ConnectorKind::fal, "fal-key-0003", "/v1/account/billing", {401, "{}"},
         R"({"connected":true,"last4":"0003","note":"key_refused"})", "Key fal-key-0003"},
        {ConnectorKind::fal, "fal-key-0004", "/v1/account/billing", {200, "not json"},
         R"({"connected":true,"last4":"0004"})", "Key fal-key-0004"},
        {ConnectorKind::itchio, "itch-key-01", "/profile", {200, R"({"user":{"username":"studio"}})"},
         R"({"connected":true,"last4":"y-01","account":"studio"})", "Bearer itch-key-01"},
        {ConnectorKind::itchio, "itch-key-02", "/profile", {200, R"({"user":{"username":")" + long_name + R"("}})"},
         R"({"connected":true,"last4":"y-02"})", "Bearer itch-key-02"},
        {ConnectorKind::itchio, "itch-key-03", "/profile", {200, R"({"user":{"username":"two\nlines"}})"},
         R"({"connected":true,"last4":"y-03"})", "Bearer itch-key-03"},
        {ConnectorKind::itchio, "itch-key-04", "/profile", {500, ""},
         R"({"connected":true,"last4":"y-04","note":"key_refused"})", "Bearer itch-key-04"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(clear_connector_key_entry(c.kind));
        if (c.key) {
            ASSERT_TRUE(store_keychain_secret(creator_key_service(c.kind), "api-key", *c.key));
        }
        if (!c.path.empty()) provider.put(c.path, c.answer);
        const int before = provider.requests();
        auto status = check_provider_api_key(c.kind);
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(codec::write(*status), c.status) << connector_id(c.kind);
        EXPECT_EQ(provider.requests() - before, c.header.empty() ? 0 : 1) << c.status;
        if (!c.header.empty()) {
            EXPECT_EQ(provider.last_header("Authorization"), c.header);
        }
        ASSERT_TRUE(clear_connector_key_entry(c.kind));
    }
    unsetenv("ZEMBROOK_TEST_PROVIDER_BASE_URL");
}

TEST(ProviderKeys, AProviderOutOfReachLeavesOnlyTheKeysFacts) {
    std::string closed;
    {
        test::TemplateOrigin gone;
        closed = gone.base_url();
    }
    ASSERT_EQ(setenv("ZEMBROOK_TEST_PROVIDER_BASE_URL", closed.c_str(), 1), 0);
    ASSERT_TRUE(store_keychain_secret(creator_key_service(ConnectorKind::fal), "api-key", "fal-key-9999"));
    EXPECT_EQ(codec::write(check_provider_api_key(ConnectorKind::fal).value()), R"({"connected":true,"last4":"9999"})");
    EXPECT_EQ(request_provider_models(ConnectorKind::openai, "k", "/v1/models").error(), "connector_key_check_unreachable");
    ASSERT_TRUE(clear_connector_key_entry(ConnectorKind::fal));

    // A test address of any other form is refused, never used.
    ASSERT_EQ(setenv("ZEMBROOK_TEST_PROVIDER_BASE_URL", "http://example.com:80", 1), 0);
    EXPECT_EQ(request_provider_models(ConnectorKind::openai, "k", "/v1/models").error(),
              "connector_key_check_client_failed");
    unsetenv("ZEMBROOK_TEST_PROVIDER_BASE_URL");
    EXPECT_EQ(provider_api_base(ConnectorKind::openai).value(), "https://api.openai.com");
}

}  // namespace
}  // namespace zembrook
