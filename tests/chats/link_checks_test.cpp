// The pure checks of texts from outside: outside links, deep-link parts,
// the game start's origin word, notices' texts and their memory.

#include <gtest/gtest.h>

#include "chats/chat_notices.hpp"
#include "chats/external_link.hpp"
#include "chats/link_checks.hpp"

namespace zembrook::chats {
namespace {

TEST(ExternalLinks, OnlyPlainHttpsAddressesPassInTheirNormalForm) {
    const struct {
        std::string given, answer;
    } cases[] = {
        {"  https://example.com/a  ", "https://example.com/a"},
        {"HTTPS://EXAMPLE.COM", "https://example.com/"},
        {"https://example.com:443/x", "https://example.com/x"},
        {"https://example.com:8443", "https://example.com:8443/"},
        {"https://example.com/a/./b/../c?q=a b#f g", "https://example.com/a/c?q=a%20b#f%20g"},
        {"https://example.com/\xc3\xa9t\xc3\xa9", "https://example.com/%C3%A9t%C3%A9"},
        {"https://b\xc3\xbc\x63her.de/", "https://xn--bcher-kva.de/"},
        {"https:\\\\example.com\\a", "https://example.com/a"},
        {"https://0x7f.1/", "https://127.0.0.1/"},
        {"https://[0:0::1]/", "https://[::1]/"},
        {"https://@example.com/", "https://example.com/"},
        {"http://example.com", "external_link_refused:scheme"},
        {"mailto:a@example.com", "external_link_refused:scheme"},
        {"file:///etc/passwd", "external_link_refused:scheme"},
        {"javascript:alert(1)", "external_link_refused:scheme"},
        {"zembrook://session?chat=a", "external_link_refused:scheme"},
        {"example.com", "external_link_refused:unparseable"},
        {"", "external_link_refused:unparseable"},
        {"https://", "external_link_refused:unparseable"},
        {"https://exa mple.com/", "external_link_refused:unparseable"},
        {"https://example.com:99999/", "external_link_refused:unparseable"},
        {"https://user@example.com/", "external_link_refused:credentials"},
        {"https://:secret@example.com/", "external_link_refused:credentials"},
        {"https://:@example.com/", "external_link_refused:credentials"},
    };
    for (const auto& c : cases) {
        auto checked = check_external_link(c.given);
        EXPECT_EQ(checked ? *checked : checked.error(), c.answer) << c.given;
    }
}

TEST(LinkChecks, DeepLinkPartsAndTheStartWord) {
    EXPECT_EQ(normalize_open_project_code("Spring-Jam"), "spring-jam");
    for (std::string_view bad : {std::string_view("a"), std::string_view(""), std::string_view("under_score"),
                                 std::string_view("abcdefghijklmnopqrstuvwxyz0123456")})
        EXPECT_FALSE(normalize_open_project_code(bad)) << bad;
    EXPECT_FALSE(normalize_open_project_code(std::nullopt));

    EXPECT_EQ(check_next_session_chat_id("aZ-09_x").value(), "aZ-09_x");
    EXPECT_TRUE(check_next_session_chat_id(std::string(64, 'a')));
    for (std::string bad : {std::string("a.b"), std::string(), std::string(65, 'a'), std::string("a b"), std::string("\xc3\xa9")})
        EXPECT_EQ(check_next_session_chat_id(bad).error(), "next_session_chat_invalid") << bad;

    EXPECT_EQ(clip_next_session_step(std::string(600, 'x')), std::string(500, 'x'));
    EXPECT_FALSE(clip_next_session_step("   \n"));
    std::string two_byte;
    for (int i = 0; i < 500; ++i) two_byte += "\xc3\xa9";
    EXPECT_EQ(clip_next_session_step(two_byte), two_byte);

    EXPECT_EQ(started_by_word("dock"), "dock");
    for (std::string_view other : {"Dock", "dock ", "elsewhere"}) EXPECT_FALSE(started_by_word(other)) << other;
    EXPECT_FALSE(started_by_word(std::nullopt));

    EXPECT_EQ(next_session_link("abc", "Add a jump"), "zembrook://session?chat=abc&step=Add+a+jump");
    EXPECT_EQ(next_session_link("abc", "   "), "zembrook://session?chat=abc");
    EXPECT_EQ(next_session_link("abc", " a&b=c "), "zembrook://session?chat=abc&step=a%26b%3Dc");
}

TEST(ChatNotices, TheSameTextForTheSameChatPassesOnceAMinute) {
    RecentNotifications recent;
    const auto t0 = RecentNotifications::Clock::time_point{} + std::chrono::hours(1);
    const std::string long_title(240, 't');
    const auto text = chat_notification_text(long_title + "A", "body");
    EXPECT_EQ(text, chat_notification_text(long_title + "B", "body"));  // cut at 240 characters
    EXPECT_TRUE(recent.is_new("c1", text, t0));
    EXPECT_FALSE(recent.is_new("c1", text, t0 + std::chrono::seconds(59)));
    EXPECT_TRUE(recent.is_new("c2", text, t0 + std::chrono::seconds(59)));
    // A repeat does not extend the memory.
    EXPECT_TRUE(recent.is_new("c1", text, t0 + std::chrono::seconds(60)));

    EXPECT_EQ(chat_notification_kind("build"), "build");
    EXPECT_FALSE(chat_notification_kind("Build"));
    EXPECT_FALSE(chat_notification_kind("ask"));
    EXPECT_EQ(chat_notification_play_label("build", std::string(50, 'p')), std::string(40, 'p'));
    EXPECT_FALSE(chat_notification_play_label("build", "    "));
    EXPECT_FALSE(chat_notification_play_label("question", "Play"));
}

}  // namespace
}  // namespace zembrook::chats
