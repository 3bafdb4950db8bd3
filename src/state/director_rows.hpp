#pragma once
// A director turn as stored: one `director_operations` row and the messages it
// produced. Every change of a turn's state names the state it expects, so a
// caller that finds no row changed knows another path settled the turn first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "state/sqlite.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook {

enum class DirectorOperationState { pending, cancelling, cancelled, completed };

// "director_operation_state_invalid" for any other stored text.
Result<DirectorOperationState> parse_director_operation_state(std::string_view text);

// One asset a user attached to a turn's message.
struct MessageAssetReference {
    std::string reference_id;  // "asset_" + sha256
    std::string sha256;        // 64 lower-case hexadecimal digits
    std::string display_name;
    std::string project_path;  // a Godot "res://" path
    bool already_present = false;
};

// Stores the references of a turn's user message. true: written now; false:
// the same list was already stored. Errors: "director_operation_id_invalid",
// "director_asset_reference_set_empty", "director_asset_reference_invalid",
// "director_operation_not_found", "director_operation_chat_mismatch",
// "director_operation_state_invalid", "director_operation_user_message_missing",
// "director_asset_reference_set_conflict", "local_database_failed:…".
Result<bool> record_operation_asset_references(sql::Connection& db, std::string_view chat_id,
                                               std::string_view operation_id,
                                               const std::vector<MessageAssetReference>& references);

// Writes the assistant's final texts and completes a pending turn. true: the
// turn is completed (now or earlier); false: it had been cancelled and
// nothing was written. Errors: "message_content_invalid",
// "director_operation_missing", "director_operation_chat_mismatch",
// "director_operation_state_invalid",
// "director_operation_streamed_message_missing",
// "director_operation_settlement_race", "local_database_failed:…".
Result<bool> settle_completed_operation(sql::Connection& db, std::string_view chat_id,
                                        std::string_view operation_id, const std::vector<std::string>& final_texts,
                                        const std::vector<std::string>& streamed_message_ids,
                                        std::optional<std::string_view> note, std::optional<std::string_view> tip);

// The state of an operation's row; nullopt when there is none.
Result<std::optional<DirectorOperationState>> load_operation_state(sql::Connection& db, std::string_view chat_id,
                                                                   std::string_view operation_id);

// Ends an operation that an earlier run left open, in one transaction: a
// "pending" row gets the terminal system message "Turn cancelled." and
// becomes "cancelling", then "cancelled"; a "cancelling" row becomes
// "cancelled"; the chat is touched. Other states are left alone.
Status cancel_interrupted_operation(sql::Connection& db, std::string_view chat_id, std::string_view operation_id);

// The (chat id, operation id) of every "pending" or "cancelling" row, by
// operation id.
Result<std::vector<std::pair<std::string, std::string>>> list_open_operations(sql::Connection& db);

// A file attached to a user message, as the turn engine hands it over.
struct AttachmentInput {
    bool image = false;
    std::string display_name;
    std::string sha256;
    std::int64_t byte_length = 0;
};

struct AttachmentRecord {
    std::string kind;  // "image" or "text"
    std::string display_name;
    std::string sha256;
    std::int64_t byte_length = 0;
};

struct MessageRecord {
    std::string id;  // "msg_" + a new UUID
    std::string chat_id;
    std::string role;
    std::string content;
    std::string created_at;
    std::int64_t revision = 0;
    std::vector<AttachmentRecord> attachments;
};

std::vector<AttachmentRecord> build_attachment_records(const std::vector<AttachmentInput>& attachments);

// One message from a row of "SELECT id, chat_id, role, content, created_at,
// revision FROM messages …": the first five columns must hold UTF-8 text and
// the sixth an integer (a negative revision reads as 0); attachments start
// empty. The first column that cannot be read so is the error:
// "local_database_failed:Invalid column type Null at index: 3, name: content",
// or "…Invalid UTF-8 text at index: 3, name: content".
Result<MessageRecord> read_message_row(const sql::Statement& row);

// The records of one batch append: the text at position p (counted on from
// `first_position`) is dated `base` plus p milliseconds, so ordering by
// (created_at, id) keeps the batch's order.
std::vector<MessageRecord> build_message_batch_records(SystemTime base, std::int64_t first_position,
                                                       std::string_view chat_id, std::string_view role,
                                                       const std::vector<std::string>& texts,
                                                       const std::vector<AttachmentInput>& attachments);

// The role of a message in a chat, none when there is no such message.
Result<std::optional<std::string>> load_user_message_role(sql::Connection& db, std::string_view message_id,
                                                           std::string_view chat_id);

}  // namespace zembrook
