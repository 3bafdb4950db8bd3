#pragma once
// The app snapshot the page polls: the chat list, the active chat and its
// transcript (whole or after a cursor), the active chat's folder checks and
// the chat-wide badges, with where the time went (`readSteps`).
//
// What the folder checks do today: the folder status ("ok", "missing",
// "identity_changed") and the bind of the project root are real; the
// compatibility inspection of a whole folder is not built, so no report is
// made and capability, playable, unbuilt and director-enabled stay null;
// repairable comes from the project identity record or the chat's identity;
// asset recovery finds nothing pending, the stage contract needs no restoring
// and the asset rights of a bound root read "clear"/0; set-aside notices and the agent lease maps are empty. Each of
// these is timed under its step name all the same, so `readSteps` keeps its
// shape when the real work arrives. With a data folder, renumbered project
// folders are healed first when a pass is due ("renumber",
// heal_renumbered_project_folders_when_due) and the chat list is read again
// when a pair was healed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "chats/chat_store.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook {

struct KnownMessage {
    std::string id;
    std::uint64_t revision = 0;
};
ZEMBROOK_RECORD(KnownMessage, required<&R::id>("id"), required<&R::revision>("revision"));
ZEMBROOK_RECORD_IN_SOURCE(KnownMessage);

struct MessagesAfter {
    std::optional<std::string> id;
    std::vector<KnownMessage> known;
};
ZEMBROOK_RECORD(MessagesAfter, optional_null<&R::id>("id"), required<&R::known>("known"));
ZEMBROOK_RECORD_IN_SOURCE(MessagesAfter);

struct AssetRights {
    std::string state = "clear";
    std::uint64_t unresolved_count = 0;
};
ZEMBROOK_RECORD(AssetRights, required<&R::state>("state"), required<&R::unresolved_count>("unresolvedCount"));
ZEMBROOK_RECORD_IN_SOURCE(AssetRights);

struct OwnAiUsage {
    codec::Json claude;
    codec::Json chatgpt;
};
ZEMBROOK_RECORD(OwnAiUsage, required<&R::claude>("claude"), required<&R::chatgpt>("chatgpt"));
ZEMBROOK_RECORD_IN_SOURCE(OwnAiUsage);

struct ChatTurnFailure {
    std::string chat_id;
    std::string operation_id;
    std::string code;
    std::string text;
    std::string failed_at;
};
ZEMBROOK_RECORD(ChatTurnFailure,
    required<&R::chat_id>("chatId"),
    required<&R::operation_id>("operationId"),
    required<&R::code>("code"),
    required<&R::text>("text"),
    required<&R::failed_at>("failedAt"));
ZEMBROOK_RECORD_IN_SOURCE(ChatTurnFailure);

using TextMap = std::map<std::string, std::string>;

struct AppSnapshot {
    std::uint32_t schema_version = 19;
    std::string version;
    std::vector<ChatRecord> chats;
    std::optional<ChatRecord> active_chat;
    std::vector<ChatMessage> messages;
    bool authenticated = false;
    std::optional<std::string> active_chat_folder_status;
    std::optional<std::string> active_chat_capability;
    std::optional<bool> active_chat_repairable;
    std::optional<bool> active_chat_playable;
    std::optional<bool> active_chat_unbuilt;
    std::optional<bool> active_chat_director_enabled;
    AssetRights asset_rights;
    bool active_project_read = false;
    std::map<std::string, std::uint64_t> read_steps;
    std::string host_mode = "app-window";
    std::optional<std::string> host_chat_id;
    std::optional<std::string> chat_host;
    std::optional<std::string> active_chat_live_operation_id;
    std::vector<codec::Json> active_chat_set_aside;
    OwnAiUsage own_ai_usage;
    std::vector<ChatTurnFailure> chat_turn_failures;
    TextMap chat_last_asked_at;
    TextMap chat_pinned_at;
    TextMap chat_archived_at;
    std::vector<std::string> chats_asking;
    TextMap chats_asking_agents;
    std::map<std::string, std::uint32_t> chats_running_agents;
    std::map<std::string, std::map<std::string, std::vector<std::string>>> agent_holds;
    std::map<std::string, TextMap> agent_runs;
    AgentOverwrites agent_overwrites;
    std::vector<std::string> chats_on_ask;
    std::vector<std::string> chats_building;
};
ZEMBROOK_RECORD(AppSnapshot,
    required<&R::schema_version>("schemaVersion"),
    required<&R::version>("version"),
    required<&R::chats>("chats"),
    optional_null<&R::active_chat>("activeChat"),
    required<&R::messages>("messages"),
    required<&R::authenticated>("authenticated"),
    optional_null<&R::active_chat_folder_status>("activeChatFolderStatus"),
    optional_null<&R::active_chat_capability>("activeChatCapability"),
    optional_null<&R::active_chat_repairable>("activeChatRepairable"),
    optional_null<&R::active_chat_playable>("activeChatPlayable"),
    optional_null<&R::active_chat_unbuilt>("activeChatUnbuilt"),
    optional_null<&R::active_chat_director_enabled>("activeChatDirectorEnabled"),
    required<&R::asset_rights>("assetRights"),
    required<&R::active_project_read>("activeProjectRead"),
    required<&R::read_steps>("readSteps"),
    required<&R::host_mode>("hostMode"),
    optional_null<&R::host_chat_id>("hostChatId"),
    optional_null<&R::chat_host>("chatHost"),
    optional_null<&R::active_chat_live_operation_id>("activeChatLiveOperationId"),
    required<&R::active_chat_set_aside>("activeChatSetAside"),
    required<&R::own_ai_usage>("ownAiUsage"),
    required<&R::chat_turn_failures>("chatTurnFailures"),
    required<&R::chat_last_asked_at>("chatLastAskedAt"),
    required<&R::chat_pinned_at>("chatPinnedAt"),
    required<&R::chat_archived_at>("chatArchivedAt"),
    required<&R::chats_asking>("chatsAsking"),
    required<&R::chats_asking_agents>("chatsAskingAgents"),
    required<&R::chats_running_agents>("chatsRunningAgents"),
    required<&R::agent_holds>("agentHolds"),
    required<&R::agent_runs>("agentRuns"),
    required<&R::agent_overwrites>("agentOverwrites"),
    required<&R::chats_on_ask>("chatsOnAsk"),
    required<&R::chats_building>("chatsBuilding"));
ZEMBROOK_RECORD_IN_SOURCE(AppSnapshot);

// What one snapshot is asked for.
struct SnapshotRequest {
    std::optional<std::string> chat_id;
    bool chats_only = false;
    bool editor_chat = false;
    std::optional<MessagesAfter> messages_after;
};

// The database file, the data folder (live-state files of running turns sit
// below it) and the request. Errors only when the database cannot be opened
// or the chat list, the transcript or the active chat's running turn cannot
// be read.
Result<AppSnapshot> build_app_snapshot(const std::filesystem::path& db_path,
                                       const std::optional<std::filesystem::path>& data_folder, bool read_project,
                                       const std::optional<std::string>& chat_id,
                                       const std::optional<MessagesAfter>& messages_after);

// The command's body: picks the editor's chat when asked, builds, marks the
// first full snapshot, and fills the host fields from the open editor.
Result<AppSnapshot> run_app_snapshot(const std::filesystem::path& db_path, const std::filesystem::path& data_folder,
                                     const SnapshotRequest& request);

// Whether this process has served a full snapshot; the mark is set once.
bool first_full_snapshot_served();
// Waits up to `limit` for the mark; true when it is set.
bool wait_for_first_full_snapshot(std::chrono::milliseconds limit);

// A usable asking-agent name: 1 to 480 bytes without control characters.
bool is_usable_agent_name(std::string_view name);

}  // namespace zembrook
