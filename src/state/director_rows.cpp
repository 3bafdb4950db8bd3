#include "state/director_rows.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "base/text_tokens.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr std::size_t kLongestMessageBytes = 200000;

bool is_lower_hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool is_project_path(std::string_view path) {
    constexpr std::string_view kScheme = "res://";
    if (!path.starts_with(kScheme)) return false;
    auto rest = path.substr(kScheme.size());
    if (rest.empty() || rest.front() == '/' || rest.back() == '/') return false;
    if (rest.find('\\') != std::string_view::npos || rest.find('\0') != std::string_view::npos) return false;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto segment = rest.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    return true;
}

bool is_valid_reference(const MessageAssetReference& r) {
    return is_lower_hex_digest(r.sha256) && r.reference_id == "asset_" + r.sha256 &&
           !trim_whitespace(r.display_name).empty() && r.display_name.find('\0') == std::string::npos &&
           is_project_path(r.project_path);
}

Status check_references(const std::vector<MessageAssetReference>& references) {
    std::set<std::string_view> ids, paths;
    for (const auto& r : references) {
        if (!is_valid_reference(r) || !ids.insert(r.reference_id).second || !paths.insert(r.project_path).second)
            return fail("director_asset_reference_invalid");
    }
    return {};
}

// Adding milliseconds that leave the calendar is a broken invariant.
SystemTime plus_milliseconds(SystemTime base, std::int64_t milliseconds) {
    std::int64_t nanos = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(milliseconds, std::int64_t{1000000}, &nanos) ||
        __builtin_add_overflow(base.time_since_epoch().count(), nanos, &total)) {
        std::fprintf(stderr, "message time stamp out of range\n");
        std::abort();
    }
    return SystemTime(std::chrono::nanoseconds(total));
}

std::string new_message_id() { return "msg_" + new_uuid_v4(); }

// The operation's chat and state, checked against the caller's chat.
struct OperationRow {
    DirectorOperationState state;
    std::optional<std::string> user_message_id;
};

Result<std::optional<OperationRow>> read_operation(sql::Connection& db, std::string_view query,
                                                   std::string_view operation_id, std::string_view chat_id) {
    auto statement = TRY(db.prepare(query));
    TRY_STATUS(statement.bind_all(operation_id));
    if (!TRY(statement.step())) return std::optional<OperationRow>{};
    if (statement.column_text(0) != chat_id) return fail("director_operation_chat_mismatch");
    auto state = TRY(parse_director_operation_state(statement.column_text(1)));
    std::optional<std::string> user_message;
    if (statement.column_count() > 2) user_message = statement.column_optional_text(2);
    return std::optional<OperationRow>(OperationRow{state, std::move(user_message)});
}

Result<bool> references_match(sql::Connection& db, std::string_view operation_id, std::string_view user_message_id,
                              const std::vector<MessageAssetReference>& references, bool& any_stored) {
    auto statement = TRY(db.prepare("SELECT ordinal,message_id,reference_id,sha256,display_name,project_path,already_present"
                                    " FROM message_asset_references WHERE operation_id=?1 ORDER BY ordinal"));
    TRY_STATUS(statement.bind_all(operation_id));
    std::size_t k = 0;
    bool same = true;
    while (TRY(statement.step())) {
        any_stored = true;
        if (k >= references.size()) {
            same = false;
            ++k;
            continue;
        }
        const auto& r = references[k];
        same = same && statement.column_int(0) == static_cast<std::int64_t>(k) &&
               statement.column_text(1) == user_message_id && statement.column_text(2) == r.reference_id &&
               statement.column_text(3) == r.sha256 && statement.column_text(4) == r.display_name &&
               statement.column_text(5) == r.project_path && (statement.column_int(6) == 1) == r.already_present;
        ++k;
    }
    return same && k == references.size();
}

}  // namespace

Result<DirectorOperationState> parse_director_operation_state(std::string_view text) {
    if (text == "pending") return DirectorOperationState::pending;
    if (text == "cancelling") return DirectorOperationState::cancelling;
    if (text == "cancelled") return DirectorOperationState::cancelled;
    if (text == "completed") return DirectorOperationState::completed;
    return fail("director_operation_state_invalid");
}

Result<std::optional<std::string>> load_user_message_role(sql::Connection& db, std::string_view message_id,
                                                           std::string_view chat_id) {
    return sql::query_text(db, "SELECT role FROM messages WHERE id=?1 AND chat_id=?2", message_id, chat_id);
}

Result<bool> record_operation_asset_references(sql::Connection& db, std::string_view chat_id,
                                               std::string_view operation_id,
                                               const std::vector<MessageAssetReference>& references) {
    if (!is_canonical_uuid_v4(operation_id)) return fail("director_operation_id_invalid");
    if (references.empty()) return fail("director_asset_reference_set_empty");
    TRY_STATUS(check_references(references));

    auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
    auto operation = TRY(read_operation(
        db, "SELECT chat_id,state,user_message_id FROM director_operations WHERE operation_id=?1", operation_id, chat_id));
    if (!operation) return fail("director_operation_not_found");
    if (!operation->user_message_id) return fail("director_operation_user_message_missing");
    const std::string& user_message_id = *operation->user_message_id;
    auto role = TRY(load_user_message_role(db, user_message_id, chat_id));
    if (!role || *role != "user") return fail("director_operation_user_message_missing");

    bool any_stored = false;
    bool same = TRY(references_match(db, operation_id, user_message_id, references, any_stored));
    if (any_stored) {
        if (!same) return fail("director_asset_reference_set_conflict");
        TRY_STATUS(transaction.commit());
        return false;
    }
    if (operation->state != DirectorOperationState::pending) return fail("director_operation_state_invalid");
    auto insert = TRY(db.prepare("INSERT INTO message_asset_references(operation_id,message_id,ordinal,reference_id,"
                                 "sha256,display_name,project_path,already_present) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)"));
    for (std::size_t k = 0; k < references.size(); ++k) {
        const auto& r = references[k];
        TRY_STATUS(insert.reset());
        TRY_STATUS(insert.bind_all(operation_id, user_message_id, static_cast<std::int64_t>(k), r.reference_id,
                                   r.sha256, r.display_name, r.project_path, r.already_present));
        TRY_STATUS(insert.run());
    }
    TRY_STATUS(transaction.commit());
    return true;
}

Result<bool> settle_completed_operation(sql::Connection& db, std::string_view chat_id,
                                        std::string_view operation_id, const std::vector<std::string>& final_texts,
                                        const std::vector<std::string>& streamed_message_ids,
                                        std::optional<std::string_view> note, std::optional<std::string_view> tip) {
    std::vector<std::string_view> texts;
    for (const auto& text : final_texts) {
        auto trimmed = trim_whitespace(text);
        if (trimmed.empty() || trimmed.size() > kLongestMessageBytes) return fail("message_content_invalid");
        texts.push_back(trimmed);
    }
    if (texts.empty()) return fail("message_content_invalid");

    // Immediate: the write lock is taken before the state is read, so a
    // competing writer cannot make the final write fail after the read.
    auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
    auto operation = TRY(read_operation(db, "SELECT chat_id,state FROM director_operations WHERE operation_id=?1",
                                        operation_id, chat_id));
    if (!operation) return fail("director_operation_missing");
    if (operation->state == DirectorOperationState::cancelling || operation->state == DirectorOperationState::cancelled) {
        TRY_STATUS(transaction.commit());
        return false;
    }
    if (operation->state == DirectorOperationState::completed) {
        TRY_STATUS(transaction.commit());
        return true;
    }

    SystemTime settle_time = now_utc();
    std::string settled_at = rfc3339_utc(settle_time);
    std::string terminal_id;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i < streamed_message_ids.size()) {
            auto changed = TRY(sql::execute(db,
                                            "UPDATE messages SET content=?1, revision=revision+1"
                                            " WHERE id=?2 AND chat_id=?3 AND role='assistant'",
                                            texts[i], streamed_message_ids[i], chat_id));
            if (changed != 1) return fail("director_operation_streamed_message_missing");
            terminal_id = streamed_message_ids[i];
        } else {
            terminal_id = new_message_id();
            auto created = rfc3339_utc(plus_milliseconds(settle_time, static_cast<std::int64_t>(i)));
            TRY(sql::execute(db, "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES(?1,?2,'assistant',?3,?4)",
                             terminal_id, chat_id, texts[i], created));
        }
    }
    for (std::size_t i = texts.size(); i < streamed_message_ids.size(); ++i)
        TRY(sql::execute(db, "DELETE FROM messages WHERE id=?1 AND chat_id=?2 AND role='assistant'",
                         streamed_message_ids[i], chat_id));
    auto completed = TRY(sql::execute(db,
                                      "UPDATE director_operations SET state='completed',terminal_message_id=?1,"
                                      "settled_at=?2,note=?5,tip=?6"
                                      " WHERE operation_id=?3 AND chat_id=?4 AND state='pending'",
                                      terminal_id, settled_at, operation_id, chat_id, sql::Text(note), sql::Text(tip)));
    if (completed != 1) return fail("director_operation_settlement_race");
    TRY(sql::execute(db, "UPDATE chats SET updated_at=?1 WHERE id=?2", settled_at, chat_id));
    TRY_STATUS(transaction.commit());
    return true;
}

Result<std::optional<DirectorOperationState>> load_operation_state(sql::Connection& db, std::string_view chat_id,
                                                                   std::string_view operation_id) {
    auto state = TRY(sql::query_text(db, "SELECT state FROM director_operations WHERE operation_id=?1 AND chat_id=?2",
                                     operation_id, chat_id));
    if (!state) return std::optional<DirectorOperationState>{};
    return std::optional<DirectorOperationState>(TRY(parse_director_operation_state(*state)));
}

Status cancel_interrupted_operation(sql::Connection& db, std::string_view chat_id, std::string_view operation_id) {
    auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
    auto state = TRY(load_operation_state(db, chat_id, operation_id));
    if (!state) return fail("director_operation_missing");
    std::string settled_at = now_rfc3339_utc();
    if (*state == DirectorOperationState::pending) {
        std::string terminal_id = new_message_id();
        TRY(sql::execute(db, "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES(?1,?2,'system',?3,?4)",
                         terminal_id, chat_id, "Turn cancelled.", settled_at));
        TRY(sql::execute(db,
                         "UPDATE director_operations SET state='cancelling',terminal_message_id=?1,settled_at=?2"
                         " WHERE operation_id=?3 AND chat_id=?4 AND state='pending'",
                         terminal_id, settled_at, operation_id, chat_id));
        state = DirectorOperationState::cancelling;
    }
    if (*state == DirectorOperationState::cancelling) {
        TRY(sql::execute(db,
                         "UPDATE director_operations SET state='cancelled' WHERE operation_id=?1 AND chat_id=?2"
                         " AND state='cancelling'",
                         operation_id, chat_id));
        TRY(sql::execute(db, "UPDATE chats SET updated_at=?1 WHERE id=?2", settled_at, chat_id));
    }
    return transaction.commit();
}

Result<std::vector<std::pair<std::string, std::string>>> list_open_operations(sql::Connection& db) {
    auto statement = TRY(db.prepare("SELECT chat_id,operation_id FROM director_operations"
                                    " WHERE state IN ('pending','cancelling') ORDER BY operation_id"));
    std::vector<std::pair<std::string, std::string>> rows;
    while (TRY(statement.step())) rows.emplace_back(statement.column_text(0), statement.column_text(1));
    return rows;
}

namespace {

std::string_view column_type_name(sql::ColumnType type) {
    switch (type) {
        case sql::ColumnType::integer: return "Integer";
        case sql::ColumnType::real: return "Real";
        case sql::ColumnType::text: return "Text";
        case sql::ColumnType::blob: return "Blob";
        case sql::ColumnType::null: break;
    }
    return "Null";
}

std::string column_error(const sql::Statement& row, int index, std::string_view what) {
    return std::string(sql::kDatabaseFailed) + std::string(what) + " at index: " + std::to_string(index) +
           ", name: " + row.column_name(index);
}

}  // namespace

Result<MessageRecord> read_message_row(const sql::Statement& row) {
    MessageRecord message;
    std::string* texts[] = {&message.id, &message.chat_id, &message.role, &message.content, &message.created_at};
    for (int index = 0; index < 5; ++index) {
        auto type = row.column_type(index);
        if (type != sql::ColumnType::text)
            return fail(column_error(row, index, "Invalid column type " + std::string(column_type_name(type))));
        *texts[index] = row.column_text(index);
        if (utf8_lossy(*texts[index]) != *texts[index]) return fail(column_error(row, index, "Invalid UTF-8 text"));
    }
    auto type = row.column_type(5);
    if (type != sql::ColumnType::integer)
        return fail(column_error(row, 5, "Invalid column type " + std::string(column_type_name(type))));
    message.revision = std::max<std::int64_t>(row.column_int(5), 0);
    return message;
}

std::vector<AttachmentRecord> build_attachment_records(const std::vector<AttachmentInput>& attachments) {
    std::vector<AttachmentRecord> records;
    records.reserve(attachments.size());
    for (const auto& a : attachments)
        records.push_back({a.image ? "image" : "text", a.display_name, a.sha256, a.byte_length});
    return records;
}

std::vector<MessageRecord> build_message_batch_records(SystemTime base, std::int64_t first_position,
                                                       std::string_view chat_id, std::string_view role,
                                                       const std::vector<std::string>& texts,
                                                       const std::vector<AttachmentInput>& attachments) {
    std::vector<MessageRecord> records;
    records.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::int64_t position = 0;
        if (__builtin_add_overflow(first_position, static_cast<std::int64_t>(i), &position)) {
            std::fprintf(stderr, "message batch position out of range\n");
            std::abort();
        }
        records.push_back({new_message_id(), std::string(chat_id), std::string(role), texts[i],
                           rfc3339_utc(plus_milliseconds(base, position)), 0, build_attachment_records(attachments)});
    }
    return records;
}

}  // namespace zembrook
