#include "chats/chat_model.hpp"

#include "state/sqlite.hpp"

#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr std::size_t kLongestProviderKey = 200;
constexpr std::size_t kLongestLocalPath = 1024;
constexpr std::size_t kShortestClaudeModelKey = 13;
constexpr std::size_t kLongestClaudeModelKey = 140;
constexpr std::size_t kLongestEffortToken = 32;

bool all_of(std::string_view text, bool (*allowed)(char)) {
    for (char c : text)
        if (!allowed(c)) return false;
    return true;
}
bool ascii_alnum(char c) { return is_ascii_letter(static_cast<unsigned char>(c)) || is_ascii_digit(static_cast<unsigned char>(c)); }

bool is_effort_token(std::string_view effort) {
    if (effort.empty() || effort.size() > kLongestEffortToken || !(effort[0] >= 'a' && effort[0] <= 'z')) return false;
    return all_of(effort, [](char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-' || c == '_'; });
}

// Least form of the local-model key: an absolute path of a ".gguf" file, at
// most 1024 characters, not a network path.
bool is_local_model_path(std::string_view path) {
    if (path.empty() || path.size() > kLongestLocalPath || path[0] != '/') return false;
    if (path.starts_with("//") || path.starts_with("\\\\")) return false;
    return path.size() > 5 && ascii_lower(path.substr(path.size() - 5)) == ".gguf";
}

bool is_provider_name(std::string_view name, bool colon_allowed) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = ascii_alnum(c) || c == '.' || c == '_' || c == '-' || (colon_allowed ? c == ':' : c == '/');
        if (!ok) return false;
    }
    return true;
}

enum class KeyKind { tier, plan_auto, open_effort, fixed_effort, invalid };

KeyKind classify(std::string_view key) {
    if (key.size() == 10 && key.starts_with("director-") && key[9] >= '2' && key[9] <= '9') return KeyKind::tier;
    if (key == "plan:auto") return KeyKind::plan_auto;
    if (key == "chatgpt" || key == "claude-code") return KeyKind::open_effort;
    if (key.starts_with("claude-code")) {
        if (!key.starts_with("claude-code:") || key.size() < kShortestClaudeModelKey || key.size() > kLongestClaudeModelKey)
            return KeyKind::invalid;
        bool ok = all_of(key.substr(12), [](char c) {
            return ascii_alnum(c) || c == '-' || c == '.' || c == '[' || c == ']' || c == '_';
        });
        return ok ? KeyKind::open_effort : KeyKind::invalid;
    }
    if (key.starts_with("local:")) return is_local_model_path(key.substr(6)) ? KeyKind::fixed_effort : KeyKind::invalid;
    std::string_view bare = key.starts_with("plan:or:") ? key.substr(5) : key;
    if (bare.size() > kLongestProviderKey) return KeyKind::invalid;
    if (bare.starts_with("or:")) return is_provider_name(bare.substr(3), false) ? KeyKind::fixed_effort : KeyKind::invalid;
    for (std::string_view prefix : {"openai:", "deepseek:", "anthropic:"})
        if (key.starts_with(prefix))
            return is_provider_name(key.substr(prefix.size()), true) ? KeyKind::fixed_effort : KeyKind::invalid;
    return KeyKind::invalid;
}

}  // namespace

std::string_view model_family(std::optional<std::string_view> key) {
    if (key && key->starts_with("claude-code")) return "claude-code";
    if (key && *key == "chatgpt") return "chatgpt";
    return "other";
}

Result<ModelChoice> check_model_choice(std::optional<std::string_view> key, std::optional<std::string_view> effort) {
    std::string_view trimmed = key ? trim_whitespace(*key) : std::string_view();
    if (trimmed.empty() || trimmed == "auto" || trimmed == "director-1") return ModelChoice{};
    KeyKind kind = classify(trimmed);
    if (kind == KeyKind::invalid) return fail("chat_model_key_invalid");
    ModelChoice choice{std::string(trimmed), std::nullopt};
    if (kind == KeyKind::tier || kind == KeyKind::plan_auto || !effort) return choice;
    std::string_view given = trim_whitespace(*effort);
    bool accepted = given == "low" || given == "medium" || given == "high" ||
                    (kind == KeyKind::open_effort && is_effort_token(given));
    if (!accepted) return fail("chat_model_effort_invalid");
    choice.effort = std::string(given);
    return choice;
}

Result<ChatRecord> update_chat_model(sql::Connection& db, std::string_view chat_id,
                                     std::optional<std::string_view> key, std::optional<std::string_view> effort) {
    auto choice = TRY(check_model_choice(key, effort));
    // The read and the write are one immediate transaction: a read left open
    // on its own could not become a write once another connection (an event
    // written meanwhile) had committed, and would fail as "locked" at once.
    auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
    bool reset = false;
    {
        auto current = TRY(db.prepare("SELECT model_key, permission_mode FROM chats WHERE id=?1"));
        TRY_STATUS(current.bind_all(chat_id));
        if (TRY(current.step())) {
            auto old_key = current.column_optional_text(0);
            std::optional<std::string_view> old_view;
            if (old_key) old_view = *old_key;
            std::optional<std::string_view> new_view;
            if (choice.key) new_view = *choice.key;
            reset = current.column_optional_text(1) == "full" && model_family(old_view) != model_family(new_view);
        }
    }
    TRY(sql::execute(db,
                     "UPDATE chats SET model_key=?1, reasoning_effort=?2,"
                     " permission_mode=CASE WHEN ?4 THEN NULL ELSE permission_mode END WHERE id=?3",
                     sql::Text(choice.key), sql::Text(choice.effort), chat_id, reset));
    auto chat = TRY(load_checked_chat(db, chat_id));
    if (!chat) return fail("chat_model_chat_not_found");
    TRY_STATUS(transaction.commit());
    return std::move(*chat);
}

}  // namespace zembrook
