#pragma once
// The chat store: every read and write of chat rows and their messages. Each
// operation takes an open connection (open_local_state_db) and keeps nothing
// between calls; statements bind their parameters and every database failure
// is "local_database_failed:" and SQLite's message.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "path_policy/project_folder.hpp"
#include "chats/chat_records.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"
#include "path_policy/fs_identity.hpp"
#include "state/chat_tables.hpp"
#include "state/sqlite.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook {

// ---- records -------------------------------------------------------------------

struct MessageAttachment {
    std::string kind;  // "image" or "text", as stored
    std::string display_name;
    std::uint64_t byte_length = 0;
    std::optional<std::string> sha256;
};
ZEMBROOK_RECORD(MessageAttachment,
    required<&R::kind>("kind"),
    required<&R::display_name>("displayName"),
    required<&R::byte_length>("byteLength"),
    optional_omit<&R::sha256>("sha256"));
ZEMBROOK_RECORD_IN_SOURCE(MessageAttachment);

struct MessageAssetReference {
    std::string reference_id;
    std::string sha256;
    std::string display_name;
    std::string project_path;
    bool already_present = false;  // the stored integer is exactly 1
};
ZEMBROOK_RECORD(MessageAssetReference,
    required<&R::reference_id>("referenceId"),
    required<&R::sha256>("sha256"),
    required<&R::display_name>("displayName"),
    required<&R::project_path>("projectPath"),
    required<&R::already_present>("alreadyPresent"));
ZEMBROOK_RECORD_IN_SOURCE(MessageAssetReference);

// The facts of the completed turn that ended at a message.
struct MessageTurn {
    std::string started_at;
    std::string settled_at;
    std::optional<std::string> ran_on;
    std::optional<std::string> effort;
    std::optional<bool> ask;  // set (true) only for an ask turn, so the key is left out otherwise
};
ZEMBROOK_RECORD(MessageTurn,
    required<&R::started_at>("startedAt"),
    required<&R::settled_at>("settledAt"),
    optional_omit<&R::ran_on>("ranOn"),
    optional_omit<&R::effort>("effort"),
    optional_omit<&R::ask>("ask"));
ZEMBROOK_RECORD_IN_SOURCE(MessageTurn);

struct ChatMessage {
    std::string id;
    std::string chat_id;
    std::string role;
    std::string content;
    std::string created_at;
    std::uint64_t revision = 0;
    std::optional<std::vector<MessageAttachment>> attachments;             // only with at least one
    std::optional<std::vector<MessageAssetReference>> asset_references;    // only with at least one
    std::optional<MessageTurn> turn;
    std::optional<codec::Json> note;  // the stored object whole, when "title" and "body" are not blank
    std::optional<codec::Json> tip;   // the same with "headline" and "body"
};
ZEMBROOK_RECORD(ChatMessage,
    required<&R::id>("id"),
    required<&R::chat_id>("chatId"),
    required<&R::role>("role"),
    required<&R::content>("content"),
    required<&R::created_at>("createdAt"),
    required<&R::revision>("revision"),
    optional_omit<&R::attachments>("attachments"),
    optional_omit<&R::asset_references>("assetReferences"),
    optional_omit<&R::turn>("turn"),
    optional_omit<&R::note>("note"),
    optional_omit<&R::tip>("tip"));
ZEMBROOK_RECORD_IN_SOURCE(ChatMessage);

// A chat's eleven members followed by "folderFallback" (left out when none):
// the answer of the commands that make a new project with its chat.
struct ChatWithFolderFallback {
    ChatRecord chat;
    std::optional<std::string> folder_fallback;
};
// The merged object as JSON text.
std::string write_chat_with_folder_fallback(const ChatWithFolderFallback& value);

// ---- vocabularies --------------------------------------------------------------

inline constexpr std::size_t kLongestMessageBytes = 200000;
inline constexpr std::size_t kMostMessageAttachments = 8;
inline constexpr std::size_t kPeekMessageCount = 8;
inline constexpr std::size_t kPeekContentChars = 16384;

// "user", "assistant" or "system".
bool is_message_role(std::string_view role);


// ---- chats ---------------------------------------------------------------------

inline constexpr std::string_view kChatColumns =
    "id,title,folder_path,folder_filesystem_identity,created_at,updated_at,app_server_thread_id,"
    "project_identity,model_key,reasoning_effort,permission_mode";

// One row of kChatColumns; an identity text this program did not write is a
// conversion error of column 3.
Result<ChatRecord> read_chat_row(const sql::Statement& row);

// Trims the title (cut to 160 bytes on a character boundary), takes the
// default permission mode of "developer.permission_mode" when it names "ask",
// "edits" or "plan". Errors: "chat_title_invalid" (nothing written).
Result<ChatRecord> create_chat_record(sql::Connection& db, std::string_view title, std::string_view folder_path,
                                      const FilesystemIdentity& folder_identity,
                                      std::optional<std::string_view> project_identity);

// Every chat, most recently updated first (ties: greater id first).
Result<std::vector<ChatRecord>> list_chats(sql::Connection& db);
// The chat with its identity column checked; none when there is no such chat.
Result<std::optional<ChatRecord>> load_checked_chat(sql::Connection& db, std::string_view chat_id);

// ---- messages ------------------------------------------------------------------

// Oldest first (creation time, ties by id), completed by the transcript assembly.
Result<std::vector<ChatMessage>> load_chat_messages(sql::Connection& db, std::string_view chat_id);

// Fills in attachments, asset references and the facts of completed turns.
Status assemble_chat_transcript(sql::Connection& db, std::string_view chat_id, std::vector<ChatMessage>& messages);

// The messages after the cursor message (by creation time, then id; an
// unknown or absent cursor admits all), less those the caller already holds
// at the same revision.
Result<std::vector<ChatMessage>> load_chat_messages_after(sql::Connection& db, std::string_view chat_id,
                                                          std::optional<std::string_view> cursor_id,
                                                          const std::map<std::string, std::uint64_t>& known);

struct RoleAndContent {
    std::string role;
    std::string content;
};
// Newest first, at most `count`; ties on time put the greater id first.
Result<std::vector<RoleAndContent>> read_recent_chat_messages(sql::Connection& db, std::string_view chat_id,
                                                              std::size_t count);

// An attachment row written with a user message.
struct NewMessageAttachment {
    std::string kind;  // "image" or "text"
    std::string display_name;
    std::string sha256;
    std::uint64_t byte_length = 0;
};

// The rows one call stores: each content trimmed, dated `first` and then one
// millisecond later for each further message, so that reading back by
// (time, id) keeps the order they were given in.
std::vector<ChatMessage> build_message_batch_records(std::string_view chat_id, std::string_view role,
                                                     const std::vector<std::string>& contents, SystemTime first);

// Stores the messages of one call in one transaction with their attachment
// rows and moves the chat's updated_at to the newest. Errors:
// "message_role_invalid", "director_attachment_too_many",
// "message_content_invalid", "chat_not_found".
Result<std::vector<ChatMessage>> insert_chat_messages(sql::Connection& db, std::string_view chat_id,
                                                      std::string_view role, const std::vector<std::string>& contents,
                                                      const std::vector<NewMessageAttachment>& attachments);
// One message through insert_chat_messages; the stored message.
Result<ChatMessage> append_chat_message(sql::Connection& db, std::string_view chat_id, std::string_view role,
                                        std::string_view content,
                                        const std::vector<NewMessageAttachment>& attachments);

// Replaces the content (trimmed, 1 to 200000 bytes) of the chat's message of
// that role and raises its revision. Errors: "message_content_invalid",
// "message_not_found".
Status rewrite_chat_message(sql::Connection& db, std::string_view chat_id, std::string_view message_id,
                            std::string_view role, std::string_view content);

// The chat's agent thread: 1 to 512 bytes of letters, digits, "-", ".", ":",
// "_". Errors: "app_server_thread_id_invalid", "chat_not_found".
Status write_chat_thread_id(sql::Connection& db, std::string_view chat_id, std::string_view thread_id);

// ---- turns and folders ---------------------------------------------------------

// The operation id of the chat's live turn (pending or cancelling, with its
// user message), or none.
Result<std::optional<std::string>> find_active_chat_turn(sql::Connection& db, std::string_view chat_id);

// Clears the project identity of every chat on the given chat's folder unless
// a turn is live on that folder; the rows changed.
Result<std::int64_t> clear_folder_project_identity(sql::Connection& db, std::string_view chat_id);

// Writes the identity to the chats of the given chat's folder that have none.
// "project_identity_invalid" for a blank identity or one over 200 bytes.
Result<std::int64_t> adopt_folder_project_identity(sql::Connection& db, std::string_view chat_id,
                                                   std::string_view project_identity);

// False exactly while the "chat_notifications_off" row exists.
Result<bool> are_chat_notifications_on(sql::Connection& db);

// The answer of chat_peek: {"liveOperationId", "messages": [{"content","role"}]}
// with the 8 newest messages, each cut to 16384 characters.
Result<codec::Json> peek_chat_body(const std::filesystem::path& db_path, std::string_view chat_id);

}  // namespace zembrook
