#include "chats/chat_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "base/utf8.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "chats/chat_records.hpp"

namespace zembrook {
namespace {

constexpr std::size_t kLongestProjectIdentityBytes = 200;

std::string conversion_error(int column, std::string_view detail) {
    return std::string(sql::kDatabaseFailed) + "Conversion error from type Text at index: " + std::to_string(column) +
           ", " + std::string(detail);
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view cut_to_bytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool is_blank_text_member(const codec::Json& object, std::string_view key) {
    const codec::Json* value = object.find(key);
    if (!value || !value->is_string()) return true;
    return trim_whitespace(*value->as_string()).empty();
}

// A stored note or tip: the object whole when both named members are texts
// that are not blank; anything else is dropped silently.
std::optional<codec::Json> parse_stored_object(const std::optional<std::string>& text, std::string_view first,
                                               std::string_view second) {
    if (!text) return std::nullopt;
    auto parsed = codec::Json::parse(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    if (is_blank_text_member(*parsed, first) || is_blank_text_member(*parsed, second)) return std::nullopt;
    return std::move(*parsed);
}

ChatMessage read_message_row(const sql::Statement& row) {
    ChatMessage message;
    message.id = row.column_text(0);
    message.chat_id = row.column_text(1);
    message.role = row.column_text(2);
    message.content = row.column_text(3);
    message.created_at = row.column_text(4);
    std::int64_t revision = row.column_int(5);
    message.revision = revision < 0 ? 0 : static_cast<std::uint64_t>(revision);
    return message;
}

constexpr std::string_view kMessageColumns = "id,chat_id,role,content,created_at,revision";

Result<std::vector<ChatMessage>> read_messages(sql::Statement& statement) {
    std::vector<ChatMessage> out;
    while (TRY(statement.step())) out.push_back(read_message_row(statement));
    return out;
}

}  // namespace

std::string write_chat_with_folder_fallback(const ChatWithFolderFallback& value) {
    std::string text = codec::write(value.chat);
    if (!value.folder_fallback) return text;
    text.pop_back();  // the closing brace of the chat object
    text += ",\"folderFallback\":";
    text += codec::Json(*value.folder_fallback).dump();
    text += '}';
    return text;
}

bool is_message_role(std::string_view role) { return role == "user" || role == "assistant" || role == "system"; }

Result<ChatRecord> read_chat_row(const sql::Statement& row) {
    ChatRecord chat{row.column_text(0),          row.column_text(1),          row.column_text(2),
                    row.column_text(3),          row.column_text(4),          row.column_text(5),
                    row.column_optional_text(6), row.column_optional_text(7), row.column_optional_text(8),
                    row.column_optional_text(9), row.column_optional_text(10)};
    if (auto identity = parse_file_identity_key(chat.folder_filesystem_identity); !identity)
        return fail(conversion_error(3, identity.error()));
    return chat;
}

Result<ChatRecord> create_chat_record(sql::Connection& db, std::string_view title, std::string_view folder_path,
                                      const FilesystemIdentity& folder_identity,
                                      std::optional<std::string_view> project_identity) {
    std::string_view trimmed = cut_to_bytes(trim_whitespace(title), kLongestChatTitleBytes);
    if (trimmed.empty()) return fail("chat_title_invalid");
    auto stored_mode = TRY(sql::query_text(db, "SELECT value FROM settings WHERE key=?1", "developer.permission_mode"));
    std::optional<std::string> mode;
    if (stored_mode && (*stored_mode == "ask" || *stored_mode == "edits" || *stored_mode == "plan")) mode = *stored_mode;
    ChatRecord chat;
    chat.id = "chat_" + new_uuid_v4();
    chat.title = std::string(trimmed);
    chat.folder_path = std::string(folder_path);
    chat.folder_filesystem_identity = format_file_identity_key(folder_identity);
    chat.created_at = now_rfc3339_utc();
    chat.updated_at = chat.created_at;
    if (project_identity) chat.project_identity = std::string(*project_identity);
    chat.permission_mode = mode;
    TRY(sql::execute(db,
                     "INSERT INTO chats (id,title,folder_path,folder_filesystem_identity,created_at,updated_at,"
                     "app_server_thread_id,project_identity,model_key,reasoning_effort,permission_mode) "
                     "VALUES (?1,?2,?3,?4,?5,?6,NULL,?7,NULL,NULL,?8)",
                     chat.id, chat.title, chat.folder_path, chat.folder_filesystem_identity, chat.created_at,
                     chat.updated_at, sql::Text(chat.project_identity), sql::Text(chat.permission_mode)));
    return chat;
}

Result<std::vector<ChatRecord>> list_chats(sql::Connection& db) {
    auto statement =
        TRY(db.prepare("SELECT " + std::string(kChatColumns) + " FROM chats ORDER BY updated_at DESC, id DESC"));
    std::vector<ChatRecord> chats;
    while (TRY(statement.step())) chats.push_back(TRY(read_chat_row(statement)));
    return chats;
}

Result<std::optional<ChatRecord>> load_checked_chat(sql::Connection& db, std::string_view chat_id) {
    auto statement = TRY(db.prepare("SELECT " + std::string(kChatColumns) + " FROM chats WHERE id=?1"));
    TRY_STATUS(statement.bind_all(chat_id));
    if (!TRY(statement.step())) return std::optional<ChatRecord>{};
    return std::optional<ChatRecord>(TRY(read_chat_row(statement)));
}

Result<std::vector<ChatMessage>> load_chat_messages(sql::Connection& db, std::string_view chat_id) {
    auto statement = TRY(db.prepare("SELECT " + std::string(kMessageColumns) +
                                    " FROM messages WHERE chat_id=?1 ORDER BY created_at, id"));
    TRY_STATUS(statement.bind_all(chat_id));
    auto messages = TRY(read_messages(statement));
    TRY_STATUS(assemble_chat_transcript(db, chat_id, messages));
    return messages;
}

Status assemble_chat_transcript(sql::Connection& db, std::string_view chat_id, std::vector<ChatMessage>& messages) {
    if (messages.empty()) return {};
    std::map<std::string, std::vector<MessageAttachment>, std::less<>> attachments;
    {
        auto rows = TRY(db.prepare(
            "SELECT a.message_id, a.kind, a.display_name, a.byte_length, a.sha256 FROM message_attachments a "
            "JOIN messages m ON m.id = a.message_id WHERE m.chat_id = ?1 ORDER BY a.message_id, a.ordinal"));
        TRY_STATUS(rows.bind_all(chat_id));
        while (TRY(rows.step())) {
            std::int64_t length = rows.column_int(3);
            attachments[rows.column_text(0)].push_back(MessageAttachment{
                rows.column_text(1), rows.column_text(2), length < 0 ? 0 : static_cast<std::uint64_t>(length),
                rows.column_optional_text(4)});
        }
    }
    struct TurnFacts {
        MessageTurn turn;
        std::optional<codec::Json> note;
        std::optional<codec::Json> tip;
    };
    std::map<std::string, TurnFacts, std::less<>> turns;
    {
        auto rows = TRY(db.prepare(
            "SELECT terminal_message_id, created_at, settled_at, ran_on, ran_effort, note, tip, turn_kind "
            "FROM director_operations WHERE chat_id = ?1 AND state = 'completed' "
            "AND terminal_message_id IS NOT NULL AND settled_at IS NOT NULL"));
        TRY_STATUS(rows.bind_all(chat_id));
        while (TRY(rows.step())) {
            TurnFacts facts;
            facts.turn.started_at = rows.column_text(1);
            facts.turn.settled_at = rows.column_text(2);
            facts.turn.ran_on = rows.column_optional_text(3);
            facts.turn.effort = rows.column_optional_text(4);
            if (rows.column_optional_text(7) == "ask") facts.turn.ask = true;
            facts.note = parse_stored_object(rows.column_optional_text(5), "title", "body");
            facts.tip = parse_stored_object(rows.column_optional_text(6), "headline", "body");
            // A later row naming the same message replaces the earlier one.
            turns[rows.column_text(0)] = std::move(facts);
        }
    }
    std::map<std::string, std::vector<MessageAssetReference>, std::less<>> references;
    {
        auto rows = TRY(db.prepare(
            "SELECT r.message_id, r.reference_id, r.sha256, r.display_name, r.project_path, r.already_present "
            "FROM message_asset_references r JOIN messages m ON m.id = r.message_id WHERE m.chat_id = ?1 "
            "ORDER BY r.message_id, r.ordinal"));
        TRY_STATUS(rows.bind_all(chat_id));
        while (TRY(rows.step()))
            references[rows.column_text(0)].push_back(MessageAssetReference{
                rows.column_text(1), rows.column_text(2), rows.column_text(3), rows.column_text(4),
                rows.column_int(5) == 1});
    }
    for (auto& message : messages) {
        if (auto it = attachments.find(message.id); it != attachments.end()) message.attachments = std::move(it->second);
        if (auto it = turns.find(message.id); it != turns.end()) {
            message.turn = it->second.turn;
            message.note = it->second.note;
            message.tip = it->second.tip;
        }
        if (auto it = references.find(message.id); it != references.end())
            message.asset_references = std::move(it->second);
    }
    return {};
}

Result<std::vector<ChatMessage>> load_chat_messages_after(sql::Connection& db, std::string_view chat_id,
                                                          std::optional<std::string_view> cursor_id,
                                                          const std::map<std::string, std::uint64_t>& known) {
    std::string cursor_time;
    std::string cursor_message;
    if (cursor_id) {
        auto cursor = TRY(db.prepare("SELECT created_at,id FROM messages WHERE id=?1 AND chat_id=?2"));
        TRY_STATUS(cursor.bind_all(*cursor_id, chat_id));
        if (TRY(cursor.step())) {
            cursor_time = cursor.column_text(0);
            cursor_message = cursor.column_text(1);
        }
    }
    auto page = TRY(db.prepare("SELECT " + std::string(kMessageColumns) +
                               " FROM messages WHERE chat_id = ?1 AND (created_at > ?2 OR (created_at = ?2 AND id > ?3))"
                               " ORDER BY created_at, id"));
    TRY_STATUS(page.bind_all(chat_id, cursor_time, cursor_message));
    std::vector<ChatMessage> messages;
    while (TRY(page.step())) {
        ChatMessage message = read_message_row(page);
        auto held = known.find(message.id);
        if (held != known.end() && held->second == message.revision) continue;
        messages.push_back(std::move(message));
    }
    TRY_STATUS(assemble_chat_transcript(db, chat_id, messages));
    return messages;
}

Result<std::vector<RoleAndContent>> read_recent_chat_messages(sql::Connection& db, std::string_view chat_id,
                                                              std::size_t count) {
    auto statement = TRY(db.prepare(
        "SELECT role, content FROM messages WHERE chat_id=?1 ORDER BY created_at DESC, id DESC LIMIT ?2"));
    TRY_STATUS(statement.bind_all(chat_id, static_cast<std::int64_t>(count)));
    std::vector<RoleAndContent> out;
    while (TRY(statement.step())) out.push_back({statement.column_text(0), statement.column_text(1)});
    return out;
}

std::vector<ChatMessage> build_message_batch_records(std::string_view chat_id, std::string_view role,
                                                     const std::vector<std::string>& contents, SystemTime first) {
    std::vector<ChatMessage> out;
    out.reserve(contents.size());
    SystemTime at = first;
    for (const auto& content : contents) {
        ChatMessage message;
        message.id = "msg_" + new_uuid_v4();
        message.chat_id = std::string(chat_id);
        message.role = std::string(role);
        message.content = std::string(trim_whitespace(content));
        message.created_at = rfc3339_utc(at);
        out.push_back(std::move(message));
        at += std::chrono::milliseconds(1);
    }
    return out;
}

Result<std::vector<ChatMessage>> insert_chat_messages(sql::Connection& db, std::string_view chat_id,
                                                      std::string_view role, const std::vector<std::string>& contents,
                                                      const std::vector<NewMessageAttachment>& attachments) {
    if (!is_message_role(role)) return fail("message_role_invalid");
    if (!attachments.empty()) {
        if (role != "user" || contents.size() != 1) return fail("message_role_invalid");
        if (attachments.size() > kMostMessageAttachments) return fail("director_attachment_too_many");
    }
    auto messages = build_message_batch_records(chat_id, role, contents, now_utc());
    for (const auto& message : messages)
        if (message.content.empty() || message.content.size() > kLongestMessageBytes)
            return fail("message_content_invalid");
    if (messages.empty()) return messages;
    auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
    if (!TRY(sql::query_int(db, "SELECT 1 FROM chats WHERE id=?1", chat_id))) return fail("chat_not_found");
    for (const auto& message : messages)
        TRY(sql::execute(db, "INSERT INTO messages (id,chat_id,role,content,created_at) VALUES (?1,?2,?3,?4,?5)",
                         message.id, message.chat_id, message.role, message.content, message.created_at));
    if (!attachments.empty()) {
        std::vector<MessageAttachment> listed;
        std::int64_t ordinal = 0;
        for (const auto& attachment : attachments) {
            TRY(sql::execute(db,
                             "INSERT INTO message_attachments (message_id,ordinal,kind,display_name,sha256,byte_length)"
                             " VALUES (?1,?2,?3,?4,?5,?6)",
                             messages.front().id, ordinal++, attachment.kind, attachment.display_name, attachment.sha256,
                             static_cast<std::int64_t>(attachment.byte_length)));
            listed.push_back({attachment.kind, attachment.display_name, attachment.byte_length, attachment.sha256});
        }
        messages.front().attachments = std::move(listed);
    }
    TRY(sql::execute(db, "UPDATE chats SET updated_at=?1 WHERE id=?2", messages.back().created_at, chat_id));
    TRY_STATUS(transaction.commit());
    return messages;
}

Result<ChatMessage> append_chat_message(sql::Connection& db, std::string_view chat_id, std::string_view role,
                                        std::string_view content,
                                        const std::vector<NewMessageAttachment>& attachments) {
    auto stored = TRY(insert_chat_messages(db, chat_id, role, {std::string(content)}, attachments));
    if (stored.empty()) return fail("message_content_invalid");
    return std::move(stored.back());
}

Status rewrite_chat_message(sql::Connection& db, std::string_view chat_id, std::string_view message_id,
                            std::string_view role, std::string_view content) {
    std::string_view trimmed = trim_whitespace(content);
    if (trimmed.empty() || trimmed.size() > kLongestMessageBytes) return fail("message_content_invalid");
    auto changed = TRY(sql::execute(db,
                                    "UPDATE messages SET content=?1, revision=revision+1"
                                    " WHERE id=?2 AND chat_id=?3 AND role=?4",
                                    trimmed, message_id, chat_id, role));
    if (changed == 0) return fail("message_not_found");
    return {};
}

Status write_chat_thread_id(sql::Connection& db, std::string_view chat_id, std::string_view thread_id) {
    const bool valid = !thread_id.empty() && thread_id.size() <= 512 &&
                       std::all_of(thread_id.begin(), thread_id.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '-' || c == '.' || c == ':' || c == '_';
                       });
    if (!valid) return fail("app_server_thread_id_invalid");
    auto changed = TRY(sql::execute(db, "UPDATE chats SET app_server_thread_id=?1, updated_at=?2 WHERE id=?3",
                                    thread_id, now_rfc3339_utc(), chat_id));
    if (changed == 0) return fail("chat_not_found");
    return {};
}

Result<std::optional<std::string>> find_active_chat_turn(sql::Connection& db, std::string_view chat_id) {
    return sql::query_text(db,
                           "SELECT operation_id FROM director_operations WHERE chat_id=?1 "
                           "AND state IN ('pending','cancelling') AND user_message_id IS NOT NULL LIMIT 1",
                           chat_id);
}

Result<std::int64_t> clear_folder_project_identity(sql::Connection& db, std::string_view chat_id) {
    return sql::execute(
        db,
        "UPDATE chats SET project_identity=NULL WHERE project_identity IS NOT NULL"
        " AND folder_filesystem_identity=(SELECT folder_filesystem_identity FROM chats WHERE id=?1)"
        " AND NOT EXISTS (SELECT 1 FROM director_operations o JOIN chats c ON c.id = o.chat_id"
        " WHERE o.state IN ('pending','cancelling')"
        " AND c.folder_filesystem_identity=(SELECT folder_filesystem_identity FROM chats WHERE id=?1))",
        chat_id);
}

Result<std::int64_t> adopt_folder_project_identity(sql::Connection& db, std::string_view chat_id,
                                                   std::string_view project_identity) {
    if (project_identity.size() > kLongestProjectIdentityBytes || trim_whitespace(project_identity).empty())
        return fail("project_identity_invalid");
    return sql::execute(db,
                        "UPDATE chats SET project_identity=?1 WHERE project_identity IS NULL AND "
                        "folder_filesystem_identity=(SELECT folder_filesystem_identity FROM chats WHERE id=?2)",
                        project_identity, chat_id);
}

Result<bool> are_chat_notifications_on(sql::Connection& db) {
    auto off = TRY(sql::query_int(db, "SELECT EXISTS(SELECT 1 FROM settings WHERE key=?1)",
                                  setting_keys::kChatNotificationsOff));
    return !(off && *off != 0);
}

Result<codec::Json> peek_chat_body(const std::filesystem::path& db_path, std::string_view chat_id) {
    auto db = TRY(open_local_state_db(db_path));
    auto recent = TRY(read_recent_chat_messages(db, chat_id, kPeekMessageCount));
    auto live = TRY(find_active_chat_turn(db, chat_id));
    codec::Json::Array messages;
    for (auto& message : recent) {
        codec::Json::Object entry;
        entry["content"] = codec::Json(first_chars(message.content, kPeekContentChars));
        entry["role"] = codec::Json(std::move(message.role));
        messages.emplace_back(std::move(entry));
    }
    codec::Json::Object body;
    body["liveOperationId"] = live ? codec::Json(std::move(*live)) : codec::Json(nullptr);
    body["messages"] = codec::Json(std::move(messages));
    return codec::Json(std::move(body));
}

}  // namespace zembrook

// The codecs of the records chat_store.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(MessageAttachment);
ZEMBROOK_RECORD_CODEC(MessageAssetReference);
ZEMBROOK_RECORD_CODEC(MessageTurn);
ZEMBROOK_RECORD_CODEC(ChatMessage);
}  // namespace zembrook

// The codecs of the records chat_records.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(ChatRecord);
ZEMBROOK_RECORD_CODEC(HeldFile);
}  // namespace zembrook
