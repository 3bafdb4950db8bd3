#include "telemetry/unsigned_events.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>

#include "base/text_scrub.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook {
namespace {

enum class ValueKind : std::uint8_t { identifier, dotted, count, flag };
enum class Rule : std::uint8_t { allowlist, cleared, special, failure, unchanged };

struct AllowedProperty {
    std::string_view key;
    ValueKind kind;
};

struct CatalogEntry {
    std::string_view name;
    Rule rule;
    std::span<const AllowedProperty> allowed;
};

// The catalogue, in byte order of the names.
constexpr AllowedProperty kAgentAccessChanged[] = {{"on", ValueKind::flag}};
constexpr AllowedProperty kBlankFrameCard[] = {{"action", ValueKind::identifier}};
constexpr AllowedProperty kBriefCardMissing[] = {{"reason", ValueKind::identifier}, {"host", ValueKind::identifier}};
constexpr AllowedProperty kChatFinishedUnseen[] = {{"endedWith", ValueKind::identifier}};
constexpr AllowedProperty kChatFocusedAfterRun[] = {{"view", ValueKind::identifier}, {"chatHost", ValueKind::identifier}};
constexpr AllowedProperty kChatMoved[] = {{"from", ValueKind::identifier}, {"to", ValueKind::identifier}};
constexpr AllowedProperty kChatOpened[] = {{"from", ValueKind::identifier}, {"unseen", ValueKind::flag}};
constexpr AllowedProperty kChatTray[] = {{"kind", ValueKind::identifier}, {"action", ValueKind::identifier}, {"route", ValueKind::identifier}};
constexpr AllowedProperty kComposerChip[] = {{"kind", ValueKind::identifier}, {"action", ValueKind::identifier}, {"route", ValueKind::identifier}};
constexpr AllowedProperty kEditorClosePressed[] = {{"from", ValueKind::identifier}};
constexpr AllowedProperty kExportFinished[] = {{"target", ValueKind::identifier}, {"ok", ValueKind::flag}, {"ms", ValueKind::count}, {"host", ValueKind::identifier}};
constexpr AllowedProperty kExportStarted[] = {{"target", ValueKind::identifier}, {"host", ValueKind::identifier}};
constexpr AllowedProperty kFailureShown[] = {{"action", ValueKind::identifier}, {"code", ValueKind::dotted}};
constexpr AllowedProperty kGoTurnEndedInWords[] = {{"replyChars", ValueKind::count}, {"continued", ValueKind::flag}};
constexpr AllowedProperty kGodot3Conversion[] = {{"converted", ValueKind::count}, {"notConverted", ValueKind::count}, {"leftovers", ValueKind::count}};
constexpr AllowedProperty kHomeAction[] = {{"action", ValueKind::identifier}};
constexpr AllowedProperty kHomeWeekShown[] = {{"daysThisWeek", ValueKind::count}, {"newWeek", ValueKind::flag}, {"guest", ValueKind::flag}};
constexpr AllowedProperty kLaunchCard[] = {{"action", ValueKind::identifier}, {"kind", ValueKind::identifier}, {"gameKey", ValueKind::dotted}, {"attempt", ValueKind::count}, {"access", ValueKind::identifier}, {"trigger", ValueKind::identifier}, {"reason", ValueKind::identifier}, {"surface", ValueKind::identifier}, {"code", ValueKind::dotted}};
constexpr AllowedProperty kLaunchFactHeard[] = {{"fact", ValueKind::identifier}, {"answer", ValueKind::identifier}, {"value", ValueKind::identifier}, {"gameKey", ValueKind::dotted}};
constexpr AllowedProperty kMilestoneReached[] = {{"kind", ValueKind::identifier}, {"gameAgeDays", ValueKind::count}};
constexpr AllowedProperty kModelPicked[] = {{"source", ValueKind::identifier}, {"family", ValueKind::identifier}};
constexpr AllowedProperty kNextSessionAnswered[] = {{"choice", ValueKind::identifier}, {"hoursAhead", ValueKind::count}, {"reminder", ValueKind::flag}};
constexpr AllowedProperty kNextSessionAskShown[] = {{"arm", ValueKind::identifier}, {"surface", ValueKind::identifier}};
constexpr AllowedProperty kNextStepTaken[] = {{"source", ValueKind::identifier}, {"from", ValueKind::identifier}, {"route", ValueKind::identifier}};
constexpr AllowedProperty kPluginEnabled[] = {{"ok", ValueKind::flag}, {"restarted", ValueKind::flag}};
constexpr AllowedProperty kPluginInstallFinished[] = {{"ok", ValueKind::flag}, {"kind", ValueKind::identifier}, {"ms", ValueKind::count}, {"code", ValueKind::dotted}, {"plugin", ValueKind::identifier}, {"update", ValueKind::flag}};
constexpr AllowedProperty kPluginRemoved[] = {{"kind", ValueKind::identifier}};
constexpr AllowedProperty kPluginsOpened[] = {{"shown", ValueKind::count}, {"hidden", ValueKind::count}};
constexpr AllowedProperty kProjectAdditionsAnswered[] = {{"answer", ValueKind::identifier}};
constexpr AllowedProperty kProjectImported[] = {{"verdict", ValueKind::identifier}, {"seriesMajor", ValueKind::count}, {"seriesMinor", ValueKind::count}, {"relation", ValueKind::identifier}, {"plays", ValueKind::flag}, {"blocking", ValueKind::dotted}, {"engineChoice", ValueKind::identifier}};
constexpr AllowedProperty kProjectMissing[] = {{"drive", ValueKind::flag}};
constexpr AllowedProperty kProjectRemoval[] = {{"step", ValueKind::identifier}, {"code", ValueKind::dotted}};
constexpr AllowedProperty kQueuedSendNow[] = {{"outcome", ValueKind::identifier}, {"route", ValueKind::identifier}};
constexpr AllowedProperty kReceiptAction[] = {{"action", ValueKind::identifier}, {"route", ValueKind::identifier}};
constexpr AllowedProperty kReleaseTargetSet[] = {{"target", ValueKind::identifier}, {"gameKey", ValueKind::dotted}};
constexpr AllowedProperty kReplyUndone[] = {{"files", ValueKind::count}, {"turnsBack", ValueKind::count}, {"redo", ValueKind::flag}};
constexpr AllowedProperty kSendParked[] = {{"resolved", ValueKind::identifier}};
constexpr AllowedProperty kShellReady[] = {{"sinceNavigationMs", ValueKind::count}, {"listMs", ValueKind::count}, {"listChatsMs", ValueKind::count}, {"listRenumberMs", ValueKind::count}, {"listTurnsMs", ValueKind::count}, {"projectMs", ValueKind::count}, {"projectPending", ValueKind::flag}, {"readChatsMs", ValueKind::count}, {"readRenumberMs", ValueKind::count}, {"readFolderMs", ValueKind::count}, {"readOpenMs", ValueKind::count}, {"readRecoveryMs", ValueKind::count}, {"readContractMs", ValueKind::count}, {"readScanMs", ValueKind::count}, {"readIdentityMs", ValueKind::count}, {"readRepairableMs", ValueKind::count}, {"readPlayableMs", ValueKind::count}, {"readRightsMs", ValueKind::count}, {"readTurnsMs", ValueKind::count}, {"reconcileMs", ValueKind::count}, {"accountMs", ValueKind::count}, {"identityMs", ValueKind::count}, {"deadlinesHit", ValueKind::count}, {"host", ValueKind::identifier}};
constexpr AllowedProperty kSteamworksState[] = {{"state", ValueKind::identifier}, {"source", ValueKind::identifier}, {"gameKey", ValueKind::dotted}};
constexpr AllowedProperty kStepOpened[] = {{"kind", ValueKind::identifier}, {"route", ValueKind::identifier}};
constexpr AllowedProperty kTuneActionRun[] = {{"ok", ValueKind::flag}, {"args", ValueKind::count}};
constexpr AllowedProperty kTuneChanged[] = {{"knobs", ValueKind::count}};
constexpr AllowedProperty kTuneDiscarded[] = {{"values", ValueKind::count}};
constexpr AllowedProperty kTuneKept[] = {{"values", ValueKind::count}, {"scenes", ValueKind::count}, {"resources", ValueKind::count}};
constexpr AllowedProperty kTuneOpened[] = {{"knobs", ValueKind::count}, {"featured", ValueKind::count}, {"actions", ValueKind::count}, {"scope", ValueKind::identifier}};
constexpr AllowedProperty kUiPressed[] = {{"control", ValueKind::identifier}, {"surface", ValueKind::identifier}, {"screen", ValueKind::identifier}, {"host", ValueKind::identifier}};
constexpr AllowedProperty kWhatsNewClosed[] = {{"announcementId", ValueKind::identifier}, {"how", ValueKind::identifier}, {"row", ValueKind::identifier}, {"secondsOpen", ValueKind::count}, {"reopened", ValueKind::flag}};
constexpr AllowedProperty kWhatsNewShown[] = {{"announcementId", ValueKind::identifier}, {"showCount", ValueKind::count}, {"newInstall", ValueKind::flag}};

constexpr CatalogEntry kCatalog[] = {
    {"desktop.account_state_failed", Rule::cleared, {}},
    {"desktop.action_failed", Rule::special, {}},
    {"desktop.agent_access_changed", Rule::allowlist, kAgentAccessChanged},
    {"desktop.agent_connected", Rule::cleared, {}},
    {"desktop.agent_godot_tool", Rule::cleared, {}},
    {"desktop.agent_setup_failed", Rule::failure, {}},
    {"desktop.agent_tool_failed", Rule::failure, {}},
    {"desktop.ai_on_machine", Rule::unchanged, {}},
    {"desktop.app_closed", Rule::unchanged, {}},
    {"desktop.app_opened", Rule::unchanged, {}},
    {"desktop.app_session_ended", Rule::cleared, {}},
    {"desktop.app_session_failed", Rule::failure, {}},
    {"desktop.asset_recovery_set_aside", Rule::unchanged, {}},
    {"desktop.auto_play_started", Rule::special, {}},
    {"desktop.blank_frame_card", Rule::allowlist, kBlankFrameCard},
    {"desktop.blend_import_unavailable", Rule::cleared, {}},
    {"desktop.blender_call", Rule::cleared, {}},
    {"desktop.blender_ready", Rule::cleared, {}},
    {"desktop.brief_answered", Rule::special, {}},
    {"desktop.brief_card_missing", Rule::allowlist, kBriefCardMissing},
    {"desktop.brief_shown", Rule::special, {}},
    {"desktop.build_ready_played", Rule::cleared, {}},
    {"desktop.build_ready_shown", Rule::cleared, {}},
    {"desktop.builder_heartbeat", Rule::unchanged, {}},
    {"desktop.builder_stopped", Rule::unchanged, {}},
    {"desktop.chat_finished_unseen", Rule::allowlist, kChatFinishedUnseen},
    {"desktop.chat_focused_after_run", Rule::allowlist, kChatFocusedAfterRun},
    {"desktop.chat_moved", Rule::allowlist, kChatMoved},
    {"desktop.chat_opened", Rule::allowlist, kChatOpened},
    {"desktop.chat_rating_answered", Rule::special, {}},
    {"desktop.chat_rating_note", Rule::special, {}},
    {"desktop.chat_rating_shown", Rule::special, {}},
    {"desktop.chat_tray", Rule::allowlist, kChatTray},
    {"desktop.chatgpt_sign_in_cancelled", Rule::cleared, {}},
    {"desktop.chatgpt_sign_in_failed", Rule::failure, {}},
    {"desktop.chatgpt_signed_in", Rule::cleared, {}},
    {"desktop.claude_code_auth_needed", Rule::unchanged, {}},
    {"desktop.claude_code_first_tool_call", Rule::unchanged, {}},
    {"desktop.claude_code_install_failed", Rule::unchanged, {}},
    {"desktop.claude_code_install_started", Rule::unchanged, {}},
    {"desktop.claude_code_install_succeeded", Rule::unchanged, {}},
    {"desktop.claude_code_picked", Rule::unchanged, {}},
    {"desktop.claude_code_session_ended", Rule::unchanged, {}},
    {"desktop.claude_code_session_started", Rule::unchanged, {}},
    {"desktop.claude_code_sign_in_cancelled", Rule::unchanged, {}},
    {"desktop.claude_code_sign_in_failed", Rule::unchanged, {}},
    {"desktop.claude_code_sign_in_started", Rule::unchanged, {}},
    {"desktop.claude_code_sign_in_succeeded", Rule::unchanged, {}},
    {"desktop.claude_code_update_failed", Rule::unchanged, {}},
    {"desktop.claude_code_update_offered", Rule::unchanged, {}},
    {"desktop.claude_code_update_started", Rule::unchanged, {}},
    {"desktop.claude_code_update_succeeded", Rule::unchanged, {}},
    {"desktop.composer_chip", Rule::allowlist, kComposerChip},
    {"desktop.connector_key_connected", Rule::cleared, {}},
    {"desktop.connector_key_failed", Rule::failure, {}},
    {"desktop.coordinator_failed", Rule::failure, {}},
    {"desktop.csharp_build", Rule::unchanged, {}},
    {"desktop.csharp_sdk_download", Rule::unchanged, {}},
    {"desktop.director_turn_failed", Rule::failure, {}},
    {"desktop.director_turn_retried", Rule::special, {}},
    {"desktop.draft_over_cap", Rule::special, {}},
    {"desktop.editor_chat_failed", Rule::cleared, {}},
    {"desktop.editor_chat_loaded", Rule::unchanged, {}},
    {"desktop.editor_close_pressed", Rule::allowlist, kEditorClosePressed},
    {"desktop.editor_host_closed", Rule::unchanged, {}},
    {"desktop.editor_host_open_failed", Rule::failure, {}},
    {"desktop.editor_host_opened", Rule::unchanged, {}},
    {"desktop.editor_kept_open", Rule::unchanged, {}},
    {"desktop.editor_renderer_fallback", Rule::unchanged, {}},
    {"desktop.export_failed", Rule::cleared, {}},
    {"desktop.export_finished", Rule::allowlist, kExportFinished},
    {"desktop.export_started", Rule::allowlist, kExportStarted},
    {"desktop.failure_shown", Rule::allowlist, kFailureShown},
    {"desktop.first_conversation_shown", Rule::unchanged, {}},
    {"desktop.first_message_attempted", Rule::unchanged, {}},
    {"desktop.first_project_created", Rule::unchanged, {}},
    {"desktop.first_project_failed", Rule::failure, {}},
    {"desktop.first_prompt_flushed", Rule::special, {}},
    {"desktop.first_prompt_held", Rule::cleared, {}},
    {"desktop.first_prompt_stalled", Rule::special, {}},
    {"desktop.first_read", Rule::special, {}},
    {"desktop.first_read_confirmed", Rule::special, {}},
    {"desktop.first_run_box_typed", Rule::cleared, {}},
    {"desktop.generated_content_reported", Rule::special, {}},
    {"desktop.go_turn_ended_in_words", Rule::allowlist, kGoTurnEndedInWords},
    {"desktop.godot3_conversion", Rule::allowlist, kGodot3Conversion},
    {"desktop.godot_projects_found", Rule::special, {}},
    {"desktop.guest_created", Rule::unchanged, {}},
    {"desktop.guest_failed", Rule::failure, {}},
    {"desktop.handoff_opened", Rule::special, {}},
    {"desktop.home_action", Rule::allowlist, kHomeAction},
    {"desktop.home_week_shown", Rule::allowlist, kHomeWeekShown},
    {"desktop.install_tree_refused", Rule::unchanged, {}},
    {"desktop.launch_card", Rule::allowlist, kLaunchCard},
    {"desktop.launch_fact_heard", Rule::allowlist, kLaunchFactHeard},
    {"desktop.local_database_retired", Rule::unchanged, {}},
    {"desktop.local_model_benchmark", Rule::unchanged, {}},
    {"desktop.local_model_download", Rule::unchanged, {}},
    {"desktop.local_model_turn", Rule::unchanged, {}},
    {"desktop.milestone_reached", Rule::allowlist, kMilestoneReached},
    {"desktop.model_pick_failed", Rule::failure, {}},
    {"desktop.model_picked", Rule::allowlist, kModelPicked},
    {"desktop.multiplayer_toggled", Rule::special, {}},
    {"desktop.new_project_create_refused", Rule::special, {}},
    {"desktop.new_project_dialog_closed", Rule::special, {}},
    {"desktop.new_project_dialog_opened", Rule::special, {}},
    {"desktop.next_session_answered", Rule::allowlist, kNextSessionAnswered},
    {"desktop.next_session_ask_shown", Rule::allowlist, kNextSessionAskShown},
    {"desktop.next_session_notice_opened", Rule::cleared, {}},
    {"desktop.next_step_chosen", Rule::special, {}},
    {"desktop.next_step_shown", Rule::special, {}},
    {"desktop.next_step_taken", Rule::allowlist, kNextStepTaken},
    {"desktop.own_ai_choice_picked", Rule::unchanged, {}},
    {"desktop.own_ai_choice_shown", Rule::unchanged, {}},
    {"desktop.own_ai_plan_refused", Rule::unchanged, {}},
    {"desktop.own_ai_signup_opened", Rule::unchanged, {}},
    {"desktop.own_ai_signup_returned", Rule::unchanged, {}},
    {"desktop.play_before_build", Rule::special, {}},
    {"desktop.play_crashed_failed", Rule::cleared, {}},
    {"desktop.play_ended_early", Rule::unchanged, {}},
    {"desktop.play_failed", Rule::failure, {}},
    {"desktop.play_frame_blank", Rule::cleared, {}},
    {"desktop.play_heartbeat", Rule::unchanged, {}},
    {"desktop.play_input_received", Rule::unchanged, {}},
    {"desktop.play_left_project_unopenable", Rule::unchanged, {}},
    {"desktop.play_ready", Rule::unchanged, {}},
    {"desktop.play_runtime_failed", Rule::cleared, {}},
    {"desktop.play_started", Rule::unchanged, {}},
    {"desktop.play_stop_failed", Rule::cleared, {}},
    {"desktop.play_stopped", Rule::unchanged, {}},
    {"desktop.playtest_report_sent", Rule::unchanged, {}},
    {"desktop.playtest_session_ended", Rule::unchanged, {}},
    {"desktop.playtest_session_started", Rule::unchanged, {}},
    {"desktop.playtest_share_prompt_dismissed", Rule::special, {}},
    {"desktop.playtest_share_prompt_pressed", Rule::special, {}},
    {"desktop.playtest_share_prompt_shown", Rule::special, {}},
    {"desktop.plugin_enabled", Rule::allowlist, kPluginEnabled},
    {"desktop.plugin_install_finished", Rule::allowlist, kPluginInstallFinished},
    {"desktop.plugin_removed", Rule::allowlist, kPluginRemoved},
    {"desktop.plugins_opened", Rule::allowlist, kPluginsOpened},
    {"desktop.project_additions_answered", Rule::allowlist, kProjectAdditionsAnswered},
    {"desktop.project_imported", Rule::allowlist, kProjectImported},
    {"desktop.project_missing", Rule::allowlist, kProjectMissing},
    {"desktop.project_open_failed", Rule::special, {}},
    {"desktop.project_removal", Rule::allowlist, kProjectRemoval},
    {"desktop.project_unplayable", Rule::special, {}},
    {"desktop.question_card_answered", Rule::special, {}},
    {"desktop.question_card_missing", Rule::special, {}},
    {"desktop.question_card_shown", Rule::special, {}},
    {"desktop.queued_send_now", Rule::allowlist, kQueuedSendNow},
    {"desktop.receipt_action", Rule::allowlist, kReceiptAction},
    {"desktop.received_play_confirmed", Rule::special, {}},
    {"desktop.received_play_declined", Rule::special, {}},
    {"desktop.received_play_unavailable", Rule::unchanged, {}},
    {"desktop.release_target_set", Rule::allowlist, kReleaseTargetSet},
    {"desktop.render_failed", Rule::special, {}},
    {"desktop.reply_undone", Rule::allowlist, kReplyUndone},
    {"desktop.room_join_pressed", Rule::cleared, {}},
    {"desktop.runtime_warm", Rule::unchanged, {}},
    {"desktop.script_failed", Rule::special, {}},
    {"desktop.script_sync_hold_failed", Rule::failure, {}},
    {"desktop.second_player_pressed", Rule::special, {}},
    {"desktop.send_parked", Rule::allowlist, kSendParked},
    {"desktop.shell_ready", Rule::allowlist, kShellReady},
    {"desktop.sign_in_handoff", Rule::unchanged, {}},
    {"desktop.stage_contract_restored", Rule::unchanged, {}},
    {"desktop.starter_prompt_chosen", Rule::special, {}},
    {"desktop.startup_failed", Rule::failure, {}},
    {"desktop.startup_recovery_failed", Rule::failure, {}},
    {"desktop.startup_timing", Rule::unchanged, {}},
    {"desktop.steamworks_state", Rule::allowlist, kSteamworksState},
    {"desktop.step_opened", Rule::allowlist, kStepOpened},
    {"desktop.tune_action_run", Rule::allowlist, kTuneActionRun},
    {"desktop.tune_changed", Rule::allowlist, kTuneChanged},
    {"desktop.tune_discarded", Rule::allowlist, kTuneDiscarded},
    {"desktop.tune_kept", Rule::allowlist, kTuneKept},
    {"desktop.tune_opened", Rule::allowlist, kTuneOpened},
    {"desktop.ui_pressed", Rule::allowlist, kUiPressed},
    {"desktop.update_checked", Rule::unchanged, {}},
    {"desktop.update_failed", Rule::failure, {}},
    {"desktop.update_install_finished", Rule::unchanged, {}},
    {"desktop.update_install_started", Rule::unchanged, {}},
    {"desktop.update_prefetched", Rule::unchanged, {}},
    {"desktop.update_required_answered", Rule::special, {}},
    {"desktop.update_required_shown", Rule::unchanged, {}},
    {"desktop.webview_failed", Rule::failure, {}},
    {"desktop.webview_unresponsive_answered", Rule::unchanged, {}},
    {"desktop.whats_new_closed", Rule::allowlist, kWhatsNewClosed},
    {"desktop.whats_new_shown", Rule::allowlist, kWhatsNewShown},
    {"desktop.window_first_paint", Rule::unchanged, {}},
};

constexpr std::string_view kClaudeCodeEvents[] = {
    "desktop.claude_code_auth_needed",
    "desktop.claude_code_first_tool_call",
    "desktop.claude_code_install_failed",
    "desktop.claude_code_install_started",
    "desktop.claude_code_install_succeeded",
    "desktop.claude_code_picked",
    "desktop.claude_code_session_ended",
    "desktop.claude_code_session_started",
    "desktop.claude_code_sign_in_cancelled",
    "desktop.claude_code_sign_in_failed",
    "desktop.claude_code_sign_in_started",
    "desktop.claude_code_sign_in_succeeded",
    "desktop.claude_code_update_failed",
    "desktop.claude_code_update_offered",
    "desktop.claude_code_update_started",
    "desktop.claude_code_update_succeeded",
};

constexpr std::size_t kShortestName = 17;
constexpr std::size_t kLongestName = 39;

const CatalogEntry* find_entry(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    auto it = std::lower_bound(std::begin(kCatalog), std::end(kCatalog), name,
                               [](const CatalogEntry& entry, std::string_view key) { return entry.name < key; });
    if (it == std::end(kCatalog) || it->name != name) return nullptr;
    return &*it;
}

std::optional<std::string> as_token_text(const codec::Json& value, std::size_t max_bytes, char extra) {
    const std::string* text = value.as_string();
    if (text == nullptr || text->empty() || text->size() > max_bytes) return std::nullopt;
    if ((*text)[0] < 'a' || (*text)[0] > 'z') return std::nullopt;
    for (char c : *text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == extra)) return std::nullopt;
    return *text;
}

std::optional<codec::Json> kept_value(const codec::Json& value, ValueKind kind) {
    switch (kind) {
        case ValueKind::identifier:
            if (auto text = as_identifier_text(value)) return codec::Json(*text);
            return std::nullopt;
        case ValueKind::dotted:
            if (auto text = as_dotted_identifier_text(value)) return codec::Json(*text);
            return std::nullopt;
        case ValueKind::count:
            if (value.is_u64()) return value;
            return std::nullopt;
        case ValueKind::flag:
            if (value.is_bool()) return value;
            return std::nullopt;
    }
    return std::nullopt;
}

codec::Json filter_allowed(const codec::Json& input, std::span<const AllowedProperty> allowed) {
    codec::Json out = codec::Json::Object{};
    for (const auto& property : allowed) {
        const codec::Json* value = input.find(property.key);
        if (value == nullptr) continue;
        if (auto kept = kept_value(*value, property.kind)) out[property.key] = std::move(*kept);
    }
    return out;
}

const std::string* text_member(const codec::Json& input, std::string_view key) {
    const codec::Json* value = input.find(key);
    return value != nullptr ? value->as_string() : nullptr;
}

// "(os error N)" in a diagnostic: N when it is digits closed by ")" and
// fits 32 bits unsigned.
std::optional<std::uint64_t> os_error_number(std::string_view diagnostic) {
    constexpr std::string_view kMarker = "(os error ";
    auto at = diagnostic.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = diagnostic.substr(at + kMarker.size());
    std::size_t digits = 0;
    std::uint64_t number = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        number = number * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
        if (number > UINT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0 || digits >= rest.size() || rest[digits] != ')') return std::nullopt;
    return number;
}

codec::Json failure_properties(std::string_view name, const codec::Json& input) {
    const std::string* reason = text_member(input, "reason");
    codec::Json base = error_event_properties(reason != nullptr ? *reason : std::string_view());
    if (!base.is_object()) return base;
    for (std::string_view key : {std::string_view("detail"), std::string_view("diagnostic")})
        if (const std::string* text = text_member(input, key))
            if (auto line = summarize_to_one_line(*text)) base[key] = *line;
    if (name == "desktop.play_failed") {
        if (const codec::Json* surface = input.find("surface"))
            if (auto text = as_identifier_text(*surface)) base["surface"] = *text;
    }
    if (name == "desktop.first_project_failed") {
        const std::string* raw = text_member(input, "diagnostic");
        std::string_view diagnostic = raw != nullptr ? std::string_view(*raw) : std::string_view();
        if (auto number = os_error_number(diagnostic)) base["osError"] = *number;
        constexpr std::string_view kOneDrive = "underOneDrive=";
        if (auto at = diagnostic.find(kOneDrive); at != std::string_view::npos) {
            std::string_view after = diagnostic.substr(at + kOneDrive.size());
            if (after.starts_with("true")) base["underOneDrive"] = true;
            else if (after.starts_with("false")) base["underOneDrive"] = false;
        }
        if (const std::string* folder = text_member(input, "folder"))
            if (*folder == "chosen" || *folder == "default" || *folder == "in-place") base["folder"] = *folder;
    }
    return base;
}

std::atomic<bool> first_conversation_mark{false};

}  // namespace

bool is_unsigned_desktop_event(std::string_view name) { return find_entry(name) != nullptr; }

bool is_claude_code_event(std::string_view name) {
    return std::find(std::begin(kClaudeCodeEvents), std::end(kClaudeCodeEvents), name) != std::end(kClaudeCodeEvents);
}

std::optional<std::string> as_identifier_text(const codec::Json& value) { return as_token_text(value, 40, '-'); }

std::optional<std::string> as_dotted_identifier_text(const codec::Json& value) { return as_token_text(value, 96, '.'); }

codec::Json normalize_unsigned_event_properties(std::string_view name, codec::Json properties) {
    const CatalogEntry* entry = find_entry(name);
    Rule rule = entry != nullptr ? entry->rule : Rule::unchanged;
    switch (rule) {
        case Rule::allowlist: return filter_allowed(properties, entry->allowed);
        case Rule::cleared:
        case Rule::special: return codec::Json::Object{};
        case Rule::failure: return failure_properties(name, properties);
        case Rule::unchanged: break;
    }
    if (is_claude_code_event(name)) return properties;
    if (name.size() >= 7 && name.ends_with("_failed")) return failure_properties(name, properties);
    return properties;
}

void mark_first_conversation_shown() { first_conversation_mark.store(true, std::memory_order_relaxed); }

bool first_conversation_shown() { return first_conversation_mark.load(std::memory_order_relaxed); }

}  // namespace zembrook
