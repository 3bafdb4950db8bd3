// The cloud account's replies and the account answers: strict guest reply,
// lenient identity reply, and the answers' exact keys.

#include "account/account_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zembrook {
namespace {

const std::string kGuestFields =
    R"("ok":true,"created":false,"credential":"abcd_0123456789012345678901234567890123456789012",)"
    R"("activationRequired":true,"activationExpiresAt":"2026-01-01T00:05:00Z","expiresAt":"2026-01-02T00:00:00Z",)"
    R"("orgId":"org","clerkUserId":"user","localClientId":"lc")";

TEST(GuestResponse, ReadsOnlyTheTenKeys) {
    struct Case {
        std::string in;
        std::string error;  // "" when it reads
    };
    const Case cases[] = {
        {"{" + kGuestFields + "}", ""},
        {"{" + kGuestFields + R"(,"firstRunArm":null})", ""},
        {"{" + kGuestFields + R"(,"firstRunArm":"one-composer"})", ""},
        {R"([true,false,"c",true,"a","e","o","u","l"])", ""},
        {R"([true,false,"c",true,"a","e","o","u","l",null])", ""},
        {R"([true,false,"c",true,"a","e","o","u"])",
         "invalid length 8, expected struct GuestResponse with 10 elements at line 1 column 37"},
        {R"([true,false,"c",true,"a","e","o","u","l",null,1])", "trailing characters at line 1 column 47"},
        {"{" + kGuestFields + R"(,"extra":null})",
         "unknown field `extra`, expected one of `ok`, `created`, `credential`, `activationRequired`, "
         "`activationExpiresAt`, `expiresAt`, `orgId`, `clerkUserId`, `localClientId`, `firstRunArm` at line 1 column "
         "260"},
        {R"({"ok":null})", "invalid type: null, expected a boolean at line 1 column 10"},
        {R"({"ok":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 12"},
        {R"({"ok":true,"created":true,"activationRequired":true,"activationExpiresAt":"a","expiresAt":"e",)"
         R"("clerkUserId":"u","localClientId":"l"})",
         "missing field `credential` at line 1 column 132"},
        {R"({"ok":true,"ok":true})", "duplicate field `ok` at line 1 column 15"},
        {"{" + kGuestFields + "} {}", "trailing characters at line 1 column 255"},
        {"true", "invalid type: boolean `true`, expected struct GuestResponse at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto r = codec::read<GuestResponse>(c.in);
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.in;
    }
    auto read = read_guest_response("{" + kGuestFields + R"(,"firstRunArm":"one-composer"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->first_run_arm, "one-composer");
    EXPECT_EQ(read->local_client_id, "lc");
    EXPECT_EQ(read_guest_response(R"({"ok":true})").error(), "account_guest_response_invalid");
    EXPECT_EQ(read_guest_response(std::string(kGuestResponseLimit + 1, ' ')).error(), "account_guest_response_too_large");
}

TEST(IdentityResponse, IsTidiedForThePageOrMarkedUnread) {
    struct Case {
        int status;
        std::string body;
        std::string answer;
    };
    const Case cases[] = {
        {200, R"({"email":"  a@b.c ","displayName":"Ana","imageUrl":null,"guest":false,"plan":{"x":1}})",
         R"({"email":"a@b.c","displayName":"Ana","imageUrl":null,"guest":false})"},
        {200, R"({"email":"   ","guest":true,"unread":true})",
         R"({"email":null,"displayName":null,"imageUrl":null,"guest":true})"},
        {200, "{}", R"({"email":null,"displayName":null,"imageUrl":null,"guest":false})"},
        {200, R"(["e",null])", R"({"email":"e","displayName":null,"imageUrl":null,"guest":false})"},
        {200, R"({"email":"a","email":"b"})", R"({"email":null,"displayName":null,"imageUrl":null,"guest":false,"unread":true})"},
        {200, R"({"guest":null})", R"({"email":null,"displayName":null,"imageUrl":null,"guest":false,"unread":true})"},
        {200, R"(["e",null,null,true,1])",
         R"({"email":null,"displayName":null,"imageUrl":null,"guest":false,"unread":true})"},
        {500, R"({"email":"a@b.c"})", R"({"email":null,"displayName":null,"imageUrl":null,"guest":false,"unread":true})"},
    };
    for (const auto& c : cases) EXPECT_EQ(codec::write(identity_from_reply(c.status, c.body)), c.answer) << c.body;
    EXPECT_EQ(codec::write(signed_out_identity()), R"({"email":null,"displayName":null,"imageUrl":null,"guest":false})");
}

TEST(AccountSessionState, WritesTheStatusThenTheReason) {
    EXPECT_EQ(codec::write(AccountStatus{true}), R"({"authenticated":true})");
    EXPECT_EQ(codec::write(AccountSessionState{AccountStatus{false}, SignedOutReason::session_expired}),
              R"({"status":{"authenticated":false},"signedOutReason":"account_session_expired"})");
    EXPECT_EQ(codec::write(AccountSessionState{AccountStatus{true}, std::nullopt}),
              R"({"status":{"authenticated":true},"signedOutReason":null})");
}

}  // namespace
}  // namespace zembrook
