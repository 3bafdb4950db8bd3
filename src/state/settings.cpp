#include "state/settings.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace zembrook {

namespace keys = setting_keys;
namespace statements = setting_statements;

const std::array<UiChoicePage, 3> kUiChoicePages = {{
    {"transcriptView", keys::kUiTranscriptView, {"normal", "thinking", "verbose"}},
    {"gameDevNotes", keys::kUiGameDevNotes, {"on", "off", ""}},
    {"buildTips", keys::kUiBuildTips, {"on", "off", ""}},
}};

Status upsert_setting(sql::Connection& db, std::string_view key, std::string_view value) {
    TRY(sql::execute(db, statements::kWrite, key, value));
    return {};
}

Result<std::optional<std::string>> read_setting(sql::Connection& db, std::string_view key) {
    return sql::query_text(db, statements::kRead, key);
}

Result<bool> setting_present(sql::Connection& db, std::string_view key) {
    auto exists = TRY(sql::query_int(db, statements::kExists, key));
    return exists.value_or(0) != 0;
}

Status remove_setting(sql::Connection& db, std::string_view key) {
    TRY(sql::execute(db, statements::kRemove, key));
    return {};
}

namespace {

bool is_allowed(const UiChoicePage& page, std::string_view value) {
    return !value.empty() && std::find(page.allowed.begin(), page.allowed.end(), value) != page.allowed.end();
}

Status set_flag(sql::Connection& db, std::string_view key, bool present, std::string_view statement) {
    if (!present) return remove_setting(db, key);
    TRY(sql::execute(db, statement, key));
    return {};
}

// The model key after a prefix, trimmed of white space, is not empty.
bool names_a_model(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) && !trim_whitespace(text.substr(prefix.size())).empty();
}

}  // namespace

Result<std::map<std::string, std::string>> read_ui_choices(sql::Connection& db) {
    std::map<std::string, std::string> choices;
    for (const auto& page : kUiChoicePages) {
        auto stored = TRY(read_setting(db, page.key));
        if (stored && is_allowed(page, *stored)) choices.emplace(page.page, *stored);
    }
    return choices;
}

Status write_ui_choice(sql::Connection& db, std::string_view page_name, std::optional<std::string_view> value) {
    auto page = std::find_if(kUiChoicePages.begin(), kUiChoicePages.end(),
                             [&](const UiChoicePage& p) { return p.page == page_name; });
    if (page == kUiChoicePages.end()) return fail("ui_choice_unknown:" + std::string(page_name));
    if (!value) return remove_setting(db, page->key);
    if (!is_allowed(*page, *value))
        return fail("ui_choice_value_invalid:" + std::string(page_name) + ":" + std::string(*value));
    return upsert_setting(db, page->key, *value);
}

bool is_valid_own_ai_choice(std::string_view text) {
    if (text == "claude-code" || text == "chatgpt") return true;
    if (text.size() < 5) return false;
    return names_a_model(text, "plan:") || names_a_model(text, "claude-code:");
}

Result<std::optional<std::string>> read_last_own_ai(sql::Connection& db) {
    auto stored = TRY(read_setting(db, keys::kLastOwnAi));
    if (stored && !is_valid_own_ai_choice(*stored)) return std::optional<std::string>{};
    return stored;
}

Result<bool> read_chat_sounds_enabled(sql::Connection& db) { return !TRY(setting_present(db, keys::kChatSoundsOff)); }

Status write_chat_sounds(sql::Connection& db, bool on) {
    return set_flag(db, keys::kChatSoundsOff, !on, statements::kSetOff);
}

Status write_chat_notifications(sql::Connection& db, bool on) {
    return set_flag(db, keys::kChatNotificationsOff, !on, statements::kSetOff);
}

Status write_chat_in_window_setting(sql::Connection& db, bool in_window) {
    return set_flag(db, keys::kChatInWindow, in_window, statements::kSetOn);
}

Result<std::optional<std::string>> read_new_games_folder_setting(sql::Connection& db) {
    return read_setting(db, keys::kNewGamesFolder);
}

Status write_new_games_folder_setting(sql::Connection& db, std::optional<std::string_view> folder) {
    if (!folder) return remove_setting(db, keys::kNewGamesFolder);
    return upsert_setting(db, keys::kNewGamesFolder, *folder);
}

Status write_close_during_turn_setting(sql::Connection& db, std::string_view choice) {
    if (choice == "keep" || choice == "quit") return upsert_setting(db, keys::kCloseDuringTurn, choice);
    return remove_setting(db, keys::kCloseDuringTurn);
}

Result<std::string> read_close_during_turn_setting(sql::Connection& db) {
    auto stored = TRY(read_setting(db, keys::kCloseDuringTurn));
    if (stored && (*stored == "keep" || *stored == "quit")) return *stored;
    return std::string("ask");
}

Result<std::string> read_save_account_offer(sql::Connection& db) {
    auto stored = TRY(read_setting(db, keys::kSaveAccountAfterPlay));
    if (stored && (*stored == "offer" || *stored == "done")) return *stored;
    return std::string("not_played");
}

Result<std::string> advance_save_account_offer(sql::Connection& db, std::string_view requested) {
    if (requested != "offer" && requested != "done") return fail("save_account_offer_invalid");
    // Not one transaction: two racing calls may both write, and the later wins.
    auto current = TRY(read_save_account_offer(db));
    if (current == "done" || (current == "offer" && requested == "offer")) return current;
    TRY_STATUS(upsert_setting(db, keys::kSaveAccountAfterPlay, requested));
    return std::string(requested);
}

}  // namespace zembrook
