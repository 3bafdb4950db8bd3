#include "director/director_turn_queries.hpp"

namespace zembrook {

namespace {

Result<std::vector<std::string>> column_texts(sql::Statement& statement) {
    std::vector<std::string> out;
    while (TRY(statement.step())) out.push_back(statement.column_text(0));
    return out;
}

}  // namespace

Result<std::vector<std::string>> list_live_turn_chat_ids(sql::Connection& db) {
    auto statement = TRY(db.prepare(
        "SELECT DISTINCT chat_id FROM director_operations "
        "WHERE state IN ('pending','cancelling') AND user_message_id IS NOT NULL"));
    return column_texts(statement);
}

Result<std::vector<std::string>> list_build_turn_waits(sql::Connection& db, std::string_view chat_id) {
    auto statement = TRY(db.prepare(
        "SELECT o.chat_id FROM director_operations o JOIN chats c ON c.id = ?1 "
        "WHERE o.state IN ('pending','cancelling') AND o.user_message_id IS NOT NULL "
        "AND (o.turn_kind IS NULL OR o.turn_kind = 'build') AND o.chat_id <> ?1 "
        "AND o.project_filesystem_identity IS NOT NULL "
        "AND o.project_filesystem_identity = c.folder_filesystem_identity "
        "ORDER BY o.created_at"));
    TRY_STATUS(statement.bind(1, chat_id));
    return column_texts(statement);
}

}  // namespace zembrook
