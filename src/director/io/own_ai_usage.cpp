#include "director/io/own_ai_usage.hpp"

namespace zembrook::director {
namespace {

std::optional<std::string_view> usage_key(std::string_view ai) {
    if (ai == "chatgpt") return "own_ai_usage_chatgpt";
    if (ai == "claude") return "own_ai_usage_claude";
    return std::nullopt;
}

// Two absent values are equal; a present one must be an unsigned number or
// a text of the same value.
bool same_identity(const codec::Json& stored, const CoordinatorOwnAiUsageWindow& fresh) {
    const codec::Json* minutes = stored.find("minutes");
    const codec::Json* scope = stored.find("scope");
    const bool minutes_absent = !minutes || minutes->is_null();
    const bool scope_absent = !scope || scope->is_null();
    if (minutes_absent != !fresh.minutes.has_value()) return false;
    if (!minutes_absent) {
        auto value = minutes->as_u64();
        if (!value || *value > 0xffffffffu || *value != *fresh.minutes) return false;
    }
    if (scope_absent != !fresh.scope.has_value()) return false;
    if (!scope_absent) {
        const std::string* text = scope->as_string();
        if (!text || *text != *fresh.scope) return false;
    }
    return true;
}

}  // namespace

codec::Json usage_window_json(const CoordinatorOwnAiUsageWindow& window) {
    codec::Json out = codec::Json::Object{};
    out["minutes"] = window.minutes ? codec::Json(*window.minutes) : codec::Json();
    out["scope"] = window.scope ? codec::Json(*window.scope) : codec::Json();
    out["usedPercent"] = window.used_percent ? codec::Json(*window.used_percent) : codec::Json();
    out["resetsAt"] = window.resets_at ? codec::Json(*window.resets_at) : codec::Json();
    out["limiting"] = codec::Json(window.limiting);
    return out;
}

Result<std::optional<codec::Json>> load_own_ai_usage(sql::Connection& db, std::string_view ai) {
    auto key = usage_key(ai);
    if (!key) return fail("own_ai_usage_ai_invalid");
    auto text = TRY(sql::query_text(db, "SELECT value FROM settings WHERE key=?1", *key));
    if (!text) return std::optional<codec::Json>{};
    auto value = codec::Json::parse(*text);
    if (!value || !value->is_object()) return std::optional<codec::Json>{};
    return std::optional<codec::Json>(std::move(*value));
}

Status save_own_ai_usage(sql::Connection& db, std::string_view ai, const codec::Json& record) {
    auto key = usage_key(ai);
    if (!key) return fail("own_ai_usage_ai_invalid");
    TRY(sql::execute(db,
                     "INSERT INTO settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                     *key, record.dump()));
    return {};
}

codec::Json merge_own_ai_usage(std::string_view ai, const std::optional<std::string>& status,
                               const std::vector<CoordinatorOwnAiUsageWindow>& windows,
                               const std::optional<codec::Json>& previous, std::uint64_t now_ms) {
    codec::Json::Array list;
    for (const auto& window : windows) list.push_back(usage_window_json(window));
    if (usage_key(ai) && previous) {
        const std::uint64_t now_s = now_ms / 1000;
        const codec::Json* stored = previous->find("windows");
        if (const codec::Json::Array* old = stored ? stored->as_array() : nullptr) {
            for (const auto& window : *old) {
                const codec::Json* scope = window.find("scope");
                const bool scoped = scope && scope->as_string();
                if (!scoped && ai != "chatgpt") continue;
                bool repeated = false;
                for (const auto& fresh : windows) repeated = repeated || same_identity(window, fresh);
                if (repeated) continue;
                const codec::Json* resets = window.find("resetsAt");
                auto at = resets ? resets->as_u64() : std::nullopt;
                if (!at || *at <= now_s) continue;
                list.push_back(window);
            }
        }
    }
    codec::Json record = codec::Json::Object{};
    record["reportedAtMs"] = codec::Json(now_ms);
    record["status"] = status ? codec::Json(*status) : codec::Json();
    record["windows"] = codec::Json(std::move(list));
    return record;
}

}  // namespace zembrook::director
