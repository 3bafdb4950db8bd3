#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codec/json.hpp"
#include "state/failure_messages.hpp"

namespace zembrook {
namespace {

constexpr const char* kUnavailable =
    "This turn stopped on an error from the model provider, Zembrook's server or the connection to them. "
    "Send again in a moment.";
constexpr const char* kRateLimited =
    "The model provider rate-limited this turn (429): too many requests reached it at once. "
    "Wait a minute, then send again.";

TEST(FailureMessages, DocumentHoldsEveryCodeOnceWithASentence) {
    auto document = codec::Json::parse(director_failure_messages_document());
    ASSERT_TRUE(document.has_value()) << document.error();
    const std::pair<const char*, std::size_t> sections[] = {
        {"director", 57}, {"directorConnectedAccount", 1}, {"attachment", 13}, {"asset", 44},
        {"install", 1},   {"account", 1},                  {"localModel", 10},
    };
    std::set<std::string> codes;
    for (const auto& [name, count] : sections) {
        const auto* section = document->find(name);
        ASSERT_NE(section, nullptr) << name;
        EXPECT_EQ(section->as_object()->size(), count) << name;
        for (const auto& [code, sentence] : *section->as_object()) {
            EXPECT_TRUE(codes.insert(code).second) << code << " is in two sections";
            // A sentence says what happened and what to do: at least two sentences.
            const std::string& text = *sentence.as_string();
            EXPECT_TRUE(text.ends_with(".") && text.find(". ") != std::string::npos) << code << ": " << text;
        }
    }
    EXPECT_EQ(codes.size(), 127u);
    EXPECT_EQ(document->as_object()->size(), std::size(sections));
}

TEST(FailureMessages, LooksUpTheCodeOfAnErrorText) {
    struct Case { const char* error; bool about_message; std::size_t bytes; const char* sentence; };
    const Case cases[] = {
        {"local_director_rate_limited", false, 0, kRateLimited},
        {"local_director_rate_limited:provider said slow down", false, 0, kRateLimited},
        {"  local_director_rate_limited \n", false, 0, kRateLimited},
        {"local_director_rate_limited;diagnostic=x;phase=y", false, 0, kRateLimited},
        {"director_attachment_too_many",
         false, 0, "That's more files than one message can carry. Remove some, then send again."},
        {"local_model_runtime_start_timeout: after 900 s", false, 0,
         "The model took more than 15 minutes to load. Send again, or pick a smaller variant in Local models."},
        {"local_director_account_transition_closed.sign_in", false, 0,
         "You signed in while this message was sent, so the turn didn't start. Send it again."},
        {"not_a_known_code", false, 0, kUnavailable},
        {"", false, 0, kUnavailable},
        {"director_message_invalid", true, 20001, "That message is too long \u2014 try shortening it."},
        {" director_message_invalid ", true, 25000, "That message is too long \u2014 try shortening it."},
        {"director_message_invalid", true, 20000, kUnavailable},
        {"director_message_invalid", false, 20001, kUnavailable},
        {"director_message_invalid:too long", true, 20001, kUnavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup_director_failure_message(c.error, c.about_message, c.bytes), c.sentence) << "'" << c.error << "'";
}

TEST(FailureMessages, ConnectedAccountLookupUsesItsOwnSection) {
    const std::string chatgpt =
        "Your ChatGPT account has no usage left, so this message wasn't sent. Send it again once ChatGPT resets, "
        "or pick another model in the model menu.";
    struct Case { const char* error; std::optional<std::string> sentence; };
    const Case cases[] = {
        {"local_director_usage_limit_reached", chatgpt},
        {" local_director_usage_limit_reached ", chatgpt},
        {"local_director_usage_limit_reached;retryAt=2026-01-02T03:04:05.678Z", std::nullopt},
        {"local_director_cancelled", std::nullopt},
        {"local_director_", std::nullopt},
        {"director_usage_limit_reached", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup_connected_account_failure_message(c.error), c.sentence) << c.error;
}

}  // namespace
}  // namespace zembrook
