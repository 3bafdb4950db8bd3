#include "chats/app_snapshot.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>

#include "base/app_version.hpp"
#include "base/utf8.hpp"
#include "chats/renumber_heal.hpp"
#include "director/turn/live_state.hpp"
#include "editor/open_editor.hpp"
#include "path_policy/project_identity.hpp"
#include "path_policy/root_handle.hpp"
#include "state/local_db.hpp"

namespace zembrook {
namespace {

constexpr std::uint32_t kMostRunningAgents = 999;
constexpr std::size_t kLongestAgentNameBytes = 480;

// Adds the elapsed whole milliseconds of one step to its entry, saturating.
class StepTimer {
public:
    StepTimer(std::map<std::string, std::uint64_t>& steps, const char* name)
        : steps_(steps), name_(name), start_(std::chrono::steady_clock::now()) {}
    ~StepTimer() {
        auto elapsed = std::chrono::steady_clock::now() - start_;
        auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        auto& entry = steps_[name_];
        entry = entry > std::numeric_limits<std::uint64_t>::max() - ms ? std::numeric_limits<std::uint64_t>::max()
                                                                       : entry + ms;
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    std::map<std::string, std::uint64_t>& steps_;
    const char* name_;
    std::chrono::steady_clock::time_point start_;
};

Result<std::vector<std::string>> texts_of(sql::Connection& db, std::string_view statement_text) {
    auto statement = TRY(db.prepare(statement_text));
    std::vector<std::string> out;
    while (TRY(statement.step())) out.push_back(statement.column_text(0));
    return out;
}

Result<TextMap> pairs_of(sql::Connection& db, std::string_view statement_text) {
    auto statement = TRY(db.prepare(statement_text));
    TextMap out;
    while (TRY(statement.step())) out[statement.column_text(0)] = statement.column_text(1);
    return out;
}

Result<std::vector<ChatTurnFailure>> list_latest_turn_failures(sql::Connection& db) {
    auto statement = TRY(db.prepare(
        "SELECT o.chat_id, o.operation_id, o.failure_code, COALESCE(m.content, ''), COALESCE(o.settled_at, '')"
        " FROM director_operations o LEFT JOIN messages m ON m.id = o.user_message_id"
        " WHERE o.user_message_id IS NOT NULL AND o.failure_code IS NOT NULL"
        " AND o.rowid = (SELECT l.rowid FROM director_operations l WHERE l.chat_id = o.chat_id"
        " AND l.user_message_id IS NOT NULL ORDER BY l.created_at DESC, l.rowid DESC LIMIT 1)"));
    std::vector<ChatTurnFailure> out;
    while (TRY(statement.step()))
        out.push_back({statement.column_text(0), statement.column_text(1), statement.column_text(2),
                       statement.column_text(3), statement.column_text(4)});
    return out;
}

struct RunningTurn {
    std::string chat_id;
    std::string operation_id;
};

Result<std::vector<RunningTurn>> list_running_turns(sql::Connection& db) {
    auto statement = TRY(db.prepare(
        "SELECT chat_id, operation_id FROM director_operations"
        " WHERE state IN ('pending','cancelling') AND user_message_id IS NOT NULL"));
    std::vector<RunningTurn> out;
    while (TRY(statement.step())) out.push_back({statement.column_text(0), statement.column_text(1)});
    return out;
}

template <class T>
T or_empty(Result<T> value) {
    return value ? std::move(*value) : T{};
}

codec::Json stored_json_setting(sql::Connection& db, std::string_view key) {
    auto text = sql::query_text(db, "SELECT value FROM settings WHERE key=?1", key);
    if (!text || !*text) return nullptr;
    auto parsed = codec::Json::parse(**text);
    return parsed ? std::move(*parsed) : codec::Json(nullptr);
}

std::string check_chat_folder_status(const ChatRecord& chat, const FilesystemIdentity& recorded) {
    struct stat st {};
    if (::lstat(chat.folder_path.c_str(), &st) != 0) return "missing";
    auto root = open_project_root_checked(chat.folder_path, recorded);
    return root ? "ok" : "identity_changed";
}

// The live states of running turns: who asks, with which agent, and how many
// agents run. Unreadable files are skipped.
void read_live_badges(const std::filesystem::path& data_folder, const std::vector<RunningTurn>& turns,
                      AppSnapshot& out) {
    for (const auto& turn : turns) {
        auto path = director::turn_live_file_path(data_folder, turn.operation_id);
        if (!path) continue;
        auto state = director::read_turn_live_state(*path);
        if (!state || state->settled) continue;
        if (state->silence.ask_open_for_ms) {
            // A question without a usable agent name is still a question.
            out.chats_asking.push_back(turn.chat_id);
            if (state->asking_agent && is_usable_agent_name(*state->asking_agent))
                out.chats_asking_agents[turn.chat_id] = *state->asking_agent;
        }
        if (state->running_agents && *state->running_agents >= 1 && *state->running_agents <= kMostRunningAgents)
            out.chats_running_agents[turn.chat_id] = *state->running_agents;
    }
}

// The project checks of a full read of the active chat.
void read_project(const ChatRecord& chat, AppSnapshot& out) {
    auto& steps = out.read_steps;
    auto identity = parse_file_identity_key(chat.folder_filesystem_identity);
    std::string status;
    {
        StepTimer timer(steps, "folder");
        status = identity ? check_chat_folder_status(chat, *identity) : "identity_changed";
    }
    out.active_chat_folder_status = status;
    std::optional<ProjectRootHandle> root;
    {
        StepTimer timer(steps, "open");
        if (identity && std::holds_alternative<UnixFileIdentity>(*identity)) {
            if (auto bound = open_project_root_checked(chat.folder_path, *identity)) root = std::move(*bound);
        }
    }
    if (status == "ok") {
        // Asset transaction recovery: nothing is ever pending in this build.
        StepTimer timer(steps, "recovery");
    }
    if (root) {
        // The stage contract never needs restoring in this build; no
        // compatibility inspection runs, so there is no "scan" or "identity".
        StepTimer timer(steps, "contract");
    }
    {
        StepTimer timer(steps, "repairable");
        if (root)
            out.active_chat_repairable = read_project_id_unchecked(*root).has_value() || chat.project_identity.has_value();
    }
    if (status == "ok") {
        StepTimer timer(steps, "rights");
        out.asset_rights = root ? AssetRights{"clear", 0} : AssetRights{"provenance_conflict", 1};
    }
}

std::mutex g_first_mutex;
std::condition_variable g_first_changed;
std::atomic<bool> g_first_served{false};

void mark_first_full_snapshot() {
    if (g_first_served.exchange(true)) return;
    std::lock_guard lock(g_first_mutex);
    g_first_changed.notify_all();
}

}  // namespace

bool is_usable_agent_name(std::string_view name) {
    if (name.empty() || name.size() > kLongestAgentNameBytes || !is_valid_utf8(name)) return false;
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = next_char(name, at);
        if (c < 32 || (c >= 127 && c <= 159)) return false;
    }
    return true;
}

Result<AppSnapshot> build_app_snapshot(const std::filesystem::path& db_path,
                                       const std::optional<std::filesystem::path>& data_folder, bool read_project_flag,
                                       const std::optional<std::string>& chat_id,
                                       const std::optional<MessagesAfter>& messages_after) {
    AppSnapshot out;
    out.version = std::string(kAppVersion);
    auto db = TRY(open_local_state_db(db_path));
    {
        StepTimer timer(out.read_steps, "chats");
        out.chats = TRY(list_chats(db));
    }
    if (data_folder) {
        StepTimer timer(out.read_steps, "renumber");
        // A healed pair rewrote chat rows: the list is read again.
        if (heal_renumbered_project_folders_when_due(db_path, *data_folder, out.chats) > 0)
            out.chats = TRY(list_chats(db));
    }
    {
        StepTimer timer(out.read_steps, "chats");
        if (chat_id) {
            if (auto loaded = load_checked_chat(db, *chat_id); loaded && *loaded) out.active_chat = std::move(**loaded);
        }
        if (!out.active_chat && !out.chats.empty()) out.active_chat = out.chats.front();
        if (out.active_chat) {
            if (messages_after) {
                std::map<std::string, std::uint64_t> known;
                for (const auto& message : messages_after->known) known[message.id] = message.revision;
                std::optional<std::string_view> cursor;
                if (messages_after->id) cursor = *messages_after->id;
                out.messages = TRY(load_chat_messages_after(db, out.active_chat->id, cursor, known));
            } else {
                out.messages = TRY(load_chat_messages(db, out.active_chat->id));
            }
        }
    }
    if (read_project_flag && out.active_chat) read_project(*out.active_chat, out);
    {
        StepTimer timer(out.read_steps, "turns");
        if (out.active_chat) out.active_chat_live_operation_id = TRY(find_active_chat_turn(db, out.active_chat->id));
        if (data_folder) read_live_badges(*data_folder, or_empty(list_running_turns(db)), out);
        out.own_ai_usage = {stored_json_setting(db, "own_ai_usage_claude"), stored_json_setting(db, "own_ai_usage_chatgpt")};
        out.chat_turn_failures = or_empty(list_latest_turn_failures(db));
        out.chat_last_asked_at =
            or_empty(pairs_of(db, "SELECT chat_id, MAX(created_at) FROM messages WHERE role='user' GROUP BY chat_id"));
        out.chat_pinned_at =
            or_empty(pairs_of(db, "SELECT p.chat_id, p.pinned_at FROM chat_pins p JOIN chats c ON c.id = p.chat_id"));
        out.chat_archived_at = or_empty(
            pairs_of(db, "SELECT a.chat_id, a.archived_at FROM chat_archives a JOIN chats c ON c.id = a.chat_id"));
        out.chats_on_ask = or_empty(texts_of(db, "SELECT chat_id FROM chat_turn_modes WHERE mode='ask'"));
        out.chats_building = or_empty(texts_of(
            db, "SELECT DISTINCT chat_id FROM director_operations WHERE state IN ('pending','cancelling')"
                " AND user_message_id IS NOT NULL AND (turn_kind IS NULL OR turn_kind='build')"));
    }
    out.active_project_read = read_project_flag;
    return out;
}

Result<AppSnapshot> run_app_snapshot(const std::filesystem::path& db_path, const std::filesystem::path& data_folder,
                                     const SnapshotRequest& request) {
    std::optional<std::string> chat_id = request.chat_id;
    if (!chat_id && request.editor_chat) {
        if (auto editor = editor::get_open_editor_project()) chat_id = editor->chat_id;
    }
    bool full = !request.messages_after && !request.chats_only;
    auto snapshot = TRY(build_app_snapshot(db_path, data_folder, full, chat_id, request.messages_after));
    if (full) mark_first_full_snapshot();
    if (auto editor = editor::get_open_editor_project()) {
        snapshot.host_mode = "editor-dock";
        snapshot.host_chat_id = editor->chat_id;
        snapshot.chat_host = editor->chat_in_app_window ? "window" : "dock";
    } else {
        snapshot.host_mode = "app-window";
        snapshot.host_chat_id.reset();
        snapshot.chat_host.reset();
    }
    return snapshot;
}

bool first_full_snapshot_served() { return g_first_served.load(); }

bool wait_for_first_full_snapshot(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_first_mutex);
    return g_first_changed.wait_for(lock, limit, [] { return g_first_served.load(); });
}

}  // namespace zembrook

// The codecs of the records app_snapshot.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(KnownMessage);
ZEMBROOK_RECORD_CODEC(MessagesAfter);
ZEMBROOK_RECORD_CODEC(AssetRights);
ZEMBROOK_RECORD_CODEC(OwnAiUsage);
ZEMBROOK_RECORD_CODEC(ChatTurnFailure);
ZEMBROOK_RECORD_CODEC(AppSnapshot);
}  // namespace zembrook
