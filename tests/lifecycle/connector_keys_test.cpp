// Forgetting a provider key and listing a provider's models, against a
// private keyring, a local stand-in for the providers' APIs and a real
// outbox: the status after clearing, the disconnect event only for fal and
// itch.io, the running stage told; the model list's request, reading and
// refusals.

#include <gtest/gtest.h>

#include <cstdlib>

#include "account/credential_store.hpp"
#include "codec/record.hpp"
#include "lifecycle/connector_keys.hpp"
#include "stage-host/recording_stage_host.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/desktop_events.hpp"
#include "template-origin/template_origin.hpp"

namespace zembrook::lifecycle {
namespace {

class ConnectorKeys : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(setenv("ZEMBROOK_TEST_PROVIDER_BASE_URL", provider.base_url().c_str(), 1), 0); }
    void TearDown() override { unsetenv("ZEMBROOK_TEST_PROVIDER_BASE_URL"); }

    void store_key(ConnectorKind kind, const std::string& key) {
        ASSERT_TRUE(store_keychain_secret(creator_key_service(kind), "api-key", key));
    }
    std::int64_t disconnect_rows(std::string_view connector) {
        EXPECT_TRUE(wait_for_queued_product_events(std::chrono::seconds(10)));
        return sql::query_int(db,
                              "SELECT COUNT(*) FROM product_row_outbox WHERE event_name='desktop.connector_disconnected'"
                              " AND json_extract(body,'$.metadata.connector')=?1",
                              std::string(connector))
            .value()
            .value();
    }

    test::TemplateOrigin provider;
    test::TempDir dir{"zembrook-connector-keys"};
    std::filesystem::path db_path = dir / "local-state-v1.sqlite3";
    sql::Connection db = open_local_state_db(db_path).value();
    director::ExternalStageSlot slot{"/res"};
    ConnectorChangeContext context{db_path, dir.path(), "/res", slot.state()};
};

TEST_F(ConnectorKeys, ClearingForgetsTheKeyAndTellsARunningStage) {
    auto host = std::make_shared<test::RecordingStageHost>();
    slot.put(host);
    store_key(ConnectorKind::fal, "fal-key-1234");
    auto status = clear_connector_key(ConnectorKind::fal, context);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(codec::write(*status), R"({"connected":false,"last4":null})");
    EXPECT_EQ(read_creator_key(ConnectorKind::fal).value(), std::nullopt);
    EXPECT_EQ(provider.requests(), 0);  // no key left to ask about
    EXPECT_EQ(disconnect_rows("fal"), 1);
    auto calls = host->wait_for_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "served_text");
    EXPECT_EQ(calls[0].paths, (std::vector<std::filesystem::path>{"/res", dir.path()}));

    // openrouter records no event; clearing with nothing stored succeeds.
    store_key(ConnectorKind::openrouter, "sk-or-12345678");
    ASSERT_TRUE(clear_connector_key(ConnectorKind::openrouter, context));
    ASSERT_TRUE(clear_connector_key(ConnectorKind::openrouter, context));
    EXPECT_EQ(disconnect_rows("openrouter"), 0);
    EXPECT_EQ(read_creator_key(ConnectorKind::openrouter).value(), std::nullopt);
}

TEST_F(ConnectorKeys, ModelListsAreReadInTheProvidersOrder) {
    EXPECT_EQ(connector_models_path(ConnectorKind::tripo).error(), "connector_models_unsupported");
    EXPECT_EQ(connector_models_path(ConnectorKind::anthropic).value(), "/v1/models?limit=1000");

    // No key: an empty list and no request.
    ASSERT_TRUE(clear_connector_key_entry(ConnectorKind::openai));
    EXPECT_TRUE(connector_models(ConnectorKind::openai, "/v1/models").value().empty());
    EXPECT_EQ(provider.requests(), 0);

    store_key(ConnectorKind::anthropic, "sk-ant-key");
    provider.put("/v1/models?limit=1000",
                 {200, R"({"data":[{"id":" claude-b ","display_name":" Claude B ","input_modalities":["text",3,"image"]},)"
                       R"({"name":"no id"},{"id":"   "},{"id":"m-c","name":"Model C"},{"id":"m-d","display_name":""}]})"});
    auto models = connector_models(ConnectorKind::anthropic, "/v1/models?limit=1000");
    ASSERT_TRUE(models) << models.error();
    EXPECT_EQ(codec::write(*models),
              R"([{"id":"claude-b","label":"Claude B","inputModalities":["text","image"]},)"
              R"({"id":"m-c","label":"Model C"},{"id":"m-d","label":"m-d"}])");
    EXPECT_EQ(provider.last_header("x-api-key"), "sk-ant-key");
    EXPECT_EQ(provider.last_header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(provider.last_header("Authorization"), "");

    store_key(ConnectorKind::deepseek, "ds-key");
    struct Case {
        test::TemplateOrigin::Answer answer;
        std::string result;  // the list's text, or the error
    };
    const Case cases[] = {
        {{403, R"({"error":"no"})"}, "connector_key_rejected:403"},
        {{200, "[]"}, "[]"},
        {{200, R"({"data":{"id":"x"}})"}, "[]"},
        {{200, "not json"}, "[]"},
        {{200, R"({"data":[{"id":"deepseek-chat"}]})"}, R"([{"id":"deepseek-chat","label":"deepseek-chat"}])"},
    };
    for (const auto& c : cases) {
        provider.put("/models", c.answer);
        auto listed = connector_models(ConnectorKind::deepseek, "/models");
        EXPECT_EQ(listed ? codec::write(*listed) : listed.error(), c.result);
        EXPECT_EQ(provider.last_header("Authorization"), "Bearer ds-key");
    }
    ASSERT_TRUE(clear_connector_key_entry(ConnectorKind::anthropic));
    ASSERT_TRUE(clear_connector_key_entry(ConnectorKind::deepseek));
}

// A stored key is sent as the status reads it: trimmed, and never with a
// line break or other control character that would add a header of its own.
TEST_F(ConnectorKeys, StoredKeysAreTrimmedAndControlCharactersRefused) {
    provider.put("/v1/models", {200, R"({"data":[{"id":"gpt-x"}]})"});
    store_key(ConnectorKind::openai, " \tsk-openai-key\r\n");
    auto listed = connector_models(ConnectorKind::openai, "/v1/models");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(provider.last_header("Authorization"), "Bearer sk-openai-key");
    EXPECT_EQ(provider.requests(), 1);

    for (std::string key : {"sk-a\r\nX-Injected: yes", "sk-a\nX-Injected: yes", "sk-a\x7f" "b", "sk-\xc2\x85" "b"}) {
        store_key(ConnectorKind::openai, key);
        auto refused = connector_models(ConnectorKind::openai, "/v1/models");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "connector_key_invalid");
        EXPECT_EQ(provider.requests(), 1) << "a key with a control character was sent";
    }
    // fal's status asks the provider whose key it is; such a key is not sent
    // and reads as refused.
    store_key(ConnectorKind::fal, "fal-key\r\nX-Injected: yes");
    auto status = check_provider_api_key(ConnectorKind::fal);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->connected);
    EXPECT_EQ(status->note, "key_refused");
    EXPECT_EQ(provider.requests(), 1);
    EXPECT_EQ(provider.last_header("X-Injected"), "");
    ASSERT_TRUE(clear_connector_key_entry(ConnectorKind::openai));
    ASSERT_TRUE(clear_connector_key_entry(ConnectorKind::fal));
}

}  // namespace
}  // namespace zembrook::lifecycle
