#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "state/db_fixtures.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace keys = setting_keys;

class Settings : public test::LocalDbTest {
protected:
    std::vector<std::string> rows() { return LocalDbTest::rows("SELECT key || '=' || value FROM settings ORDER BY key"); }
};

// Each reader of this file with what it answers: `read` turns the answer into text.
struct Reader {
    const char* name;
    std::function<std::string(sql::Connection&)> read;
};

std::string text_of(const Result<std::optional<std::string>>& r) { return r.value().value_or("none"); }

const Reader kReaders[] = {
    {"ui choices", [](sql::Connection& db) {
         std::string text;
         auto choices = read_ui_choices(db).value();
         for (const auto& [page, value] : choices) text += page + "=" + value + ";";
         return text;
     }},
    {"chat sounds", [](sql::Connection& db) { return std::string(read_chat_sounds_enabled(db).value() ? "on" : "off"); }},
    {"close during turn", [](sql::Connection& db) { return read_close_during_turn_setting(db).value(); }},
    {"save account offer", [](sql::Connection& db) { return read_save_account_offer(db).value(); }},
    {"last own ai", [](sql::Connection& db) { return text_of(read_last_own_ai(db)); }},
    {"new games folder", [](sql::Connection& db) { return text_of(read_new_games_folder_setting(db)); }},
};

std::string read_with(sql::Connection& db, std::string_view reader) {
    for (const auto& r : kReaders)
        if (r.name == reader) return r.read(db);
    throw std::runtime_error("no reader " + std::string(reader));
}

TEST_F(Settings, EmptyTableReadsEveryDefault) {
    auto db = open();
    const std::pair<const char*, const char*> defaults[] = {
        {"ui choices", ""},           {"chat sounds", "on"},    {"close during turn", "ask"},
        {"save account offer", "not_played"}, {"last own ai", "none"}, {"new games folder", "none"},
    };
    for (const auto& [reader, expected] : defaults) EXPECT_EQ(read_with(db, reader), expected) << reader;
    EXPECT_TRUE(rows().empty());
}

TEST_F(Settings, WritesReadBack) {
    struct Case {
        const char* what;
        std::function<Status(sql::Connection&)> write;
        const char* reader;
        const char* expected;
    };
    const Case cases[] = {
        {"transcript verbose", [](auto& db) { return write_ui_choice(db, "transcriptView", "verbose"); }, "ui choices", "transcriptView=verbose;"},
        {"build tips off", [](auto& db) { return write_ui_choice(db, "buildTips", "off"); }, "ui choices", "buildTips=off;transcriptView=verbose;"},
        {"build tips cleared", [](auto& db) { return write_ui_choice(db, "buildTips", std::nullopt); }, "ui choices", "transcriptView=verbose;"},
        {"sounds off", [](auto& db) { return write_chat_sounds(db, false); }, "chat sounds", "off"},
        {"sounds off again", [](auto& db) { return write_chat_sounds(db, false); }, "chat sounds", "off"},
        {"sounds on", [](auto& db) { return write_chat_sounds(db, true); }, "chat sounds", "on"},
        {"sounds on again", [](auto& db) { return write_chat_sounds(db, true); }, "chat sounds", "on"},
        {"close keep", [](auto& db) { return write_close_during_turn_setting(db, "keep"); }, "close during turn", "keep"},
        {"close quit", [](auto& db) { return write_close_during_turn_setting(db, "quit"); }, "close during turn", "quit"},
        {"close Keep", [](auto& db) { return write_close_during_turn_setting(db, "Keep"); }, "close during turn", "ask"},
        {"games folder", [](auto& db) { return write_new_games_folder_setting(db, "/home/pat/Games"); }, "new games folder", "/home/pat/Games"},
        {"games folder cleared", [](auto& db) { return write_new_games_folder_setting(db, std::nullopt); }, "new games folder", "none"},
    };
    for (const auto& c : cases) {
        auto db = open();
        auto status = c.write(db);
        ASSERT_TRUE(status.has_value()) << c.what << ": " << status.error();
        auto reader_db = open();
        EXPECT_EQ(read_with(reader_db, c.reader), c.expected) << c.what;
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"ui_transcript_view=verbose"}));
}

TEST_F(Settings, FlagsStoreTheirFixedValues) {
    auto db = open();
    ASSERT_TRUE(write_chat_sounds(db, false).has_value());
    ASSERT_TRUE(write_chat_notifications(db, false).has_value());
    ASSERT_TRUE(write_chat_in_window_setting(db, true).has_value());
    EXPECT_EQ(rows(), (std::vector<std::string>{"chat_in_window=on", "chat_notifications_off=off", "chat_sounds_off=off"}));
    ASSERT_TRUE(write_chat_notifications(db, true).has_value());
    ASSERT_TRUE(write_chat_in_window_setting(db, false).has_value());
    EXPECT_EQ(rows(), (std::vector<std::string>{"chat_sounds_off=off"}));
}

TEST_F(Settings, BadStoredTextReadsAsTheDefaultAndStays) {
    struct Case { std::string_view key; const char* stored; const char* reader; const char* expected; };
    const Case cases[] = {
        {keys::kUiBuildTips, "On", "ui choices", ""},
        {keys::kUiTranscriptView, "loud", "ui choices", ""},
        {keys::kCloseDuringTurn, "ask", "close during turn", "ask"},
        {keys::kCloseDuringTurn, "QUIT", "close during turn", "ask"},
        {keys::kSaveAccountAfterPlay, "not_played", "save account offer", "not_played"},
        {keys::kSaveAccountAfterPlay, "later", "save account offer", "not_played"},
        {keys::kLastOwnAi, "plan:   ", "last own ai", "none"},
        {keys::kLastOwnAi, "gpt", "last own ai", "none"},
        {keys::kChatSoundsOff, "on", "chat sounds", "off"},
    };
    for (const auto& c : cases) {
        auto db = open();
        ASSERT_TRUE(upsert_setting(db, c.key, c.stored).has_value());
        EXPECT_EQ(read_with(db, c.reader), c.expected) << c.key << "=" << c.stored;
        EXPECT_EQ(read_setting(db, c.key).value(), c.stored);
        ASSERT_TRUE(remove_setting(db, c.key).has_value());
    }
}

TEST_F(Settings, UiChoiceRefusesUnknownPagesAndValues) {
    auto db = open();
    ASSERT_TRUE(write_ui_choice(db, "buildTips", "on").has_value());
    struct Case { const char* page; const char* value; const char* error; };
    const Case cases[] = {
        {"buildTips", "verbose", "ui_choice_value_invalid:buildTips:verbose"},
        {"buildTips", "ON", "ui_choice_value_invalid:buildTips:ON"},
        {"buildtips", "on", "ui_choice_unknown:buildtips"},
        {"", "on", "ui_choice_unknown:"},
    };
    for (const auto& c : cases) {
        auto status = write_ui_choice(db, c.page, std::string_view(c.value));
        ASSERT_FALSE(status.has_value()) << c.page << " " << c.value;
        EXPECT_EQ(status.error(), c.error);
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"ui_build_tips=on"}));
}

TEST(OwnAiChoice, AcceptsTheFixedSourcesAndNamedModels) {
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"chatgpt", true},        {"claude-code", true},          {"plan:gpt-5", true},
        {"plan: gpt-5 ", true},   {"claude-code: sonnet", true},  {"plan:", false},
        {"plan:   ", false},      {"plan:\u3000", false},         {"claude-code:", false},
        {" chatgpt", false},      {"ChatGPT", false},             {"plan", false},
        {"", false},              {"claude-code:\t", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_own_ai_choice(c.text), c.valid) << "'" << c.text << "'";
}

TEST_F(Settings, SaveAccountOfferOnlyMovesForward) {
    struct Case { const char* stored; const char* requested; const char* answer; const char* stored_after; };
    const Case cases[] = {
        {nullptr, "offer", "offer", "offer"}, {nullptr, "done", "done", "done"},
        {"offer", "offer", "offer", "offer"}, {"offer", "done", "done", "done"},
        {"done", "offer", "done", "done"},    {"done", "done", "done", "done"},
        {"junk", "offer", "offer", "offer"},
    };
    for (const auto& c : cases) {
        auto db = open();
        ASSERT_TRUE(remove_setting(db, keys::kSaveAccountAfterPlay).has_value());
        if (c.stored != nullptr) {
            ASSERT_TRUE(upsert_setting(db, keys::kSaveAccountAfterPlay, c.stored).has_value());
        }
        auto answer = advance_save_account_offer(db, c.requested);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(*answer, c.answer) << (c.stored ? c.stored : "absent") << " + " << c.requested;
        EXPECT_EQ(read_setting(db, keys::kSaveAccountAfterPlay).value(), std::optional<std::string>(c.stored_after));
    }
    auto db = open();
    for (const char* bad : {"not_played", "Offer", ""}) {
        auto answer = advance_save_account_offer(db, bad);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), "save_account_offer_invalid");
    }
    EXPECT_EQ(read_setting(db, keys::kSaveAccountAfterPlay).value(), std::optional<std::string>("offer"));
}

}  // namespace
}  // namespace zembrook
