#include "state/schema.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zembrook {
namespace {

// A live turn: pending or cancelling, with the user message that started it.
#define LIVE_TURN "state IN ('pending','cancelling') AND user_message_id IS NOT NULL"

constexpr std::string_view kCreateMessageAssetReferences = R"sql(
CREATE TABLE message_asset_references (
  operation_id TEXT NOT NULL REFERENCES director_operations(operation_id) ON DELETE CASCADE,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  ordinal INTEGER NOT NULL,
  reference_id TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  display_name TEXT NOT NULL,
  project_path TEXT NOT NULL,
  already_present INTEGER NOT NULL CHECK (already_present IN (0,1)),
  PRIMARY KEY (operation_id, ordinal),
  UNIQUE (message_id, ordinal),
  UNIQUE (operation_id, reference_id),
  CHECK (length(sha256)=64 AND sha256 NOT GLOB '*[^0-9a-f]*'),
  CHECK (reference_id='asset_' || sha256),
  CHECK (length(display_name)>0),
  CHECK (project_path LIKE 'res://%')
);
CREATE INDEX message_asset_references_message_idx ON message_asset_references(message_id, ordinal);
)sql";

constexpr std::string_view kCreateActiveTurnIndex =
    "CREATE UNIQUE INDEX director_operations_active_turn_idx ON director_operations(chat_id) WHERE " LIVE_TURN ";\n";

constexpr std::string_view kCreateRecoveryPendingIndex =
    "CREATE UNIQUE INDEX stage_capability_operations_active_project_idx"
    " ON stage_capability_operations(project_filesystem_identity) WHERE state = 'recovery_pending';\n";

constexpr std::string_view kCreateFirstOpenThreads = R"sql(
CREATE TABLE first_open_threads (
  session_id TEXT PRIMARY KEY NOT NULL,
  thread TEXT NOT NULL,
  flushed INTEGER NOT NULL DEFAULT 0 CHECK (flushed IN (0,1))
);
)sql";

// The whole schema of a new file, in the order its objects are listed.
std::string fresh_batch() {
    std::string batch = "BEGIN IMMEDIATE;\n";
    batch += R"sql(
CREATE TABLE chats (
  id TEXT PRIMARY KEY NOT NULL,
  title TEXT NOT NULL,
  folder_path TEXT NOT NULL,
  folder_filesystem_identity TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  app_server_thread_id TEXT,
  project_identity TEXT,
  model_key TEXT,
  reasoning_effort TEXT,
  permission_mode TEXT
);
CREATE TABLE messages (
  id TEXT PRIMARY KEY NOT NULL,
  chat_id TEXT NOT NULL REFERENCES chats(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'system')),
  content TEXT NOT NULL,
  created_at TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX messages_chat_created_idx ON messages(chat_id, created_at, id);
CREATE TABLE settings (
  key TEXT PRIMARY KEY NOT NULL,
  value TEXT NOT NULL
);
CREATE TABLE asset_provenance_anchors (
  project_identity TEXT NOT NULL,
  project_filesystem_identity TEXT NOT NULL,
  acquisition_id TEXT NOT NULL,
  provenance_path TEXT NOT NULL,
  provenance_sha256 TEXT NOT NULL,
  manifest_sha256 TEXT NOT NULL,
  receipt_body_sha256 TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (project_identity, project_filesystem_identity, acquisition_id),
  UNIQUE (project_identity, project_filesystem_identity, provenance_path)
);
CREATE TABLE director_operations (
  operation_id TEXT PRIMARY KEY NOT NULL,
  chat_id TEXT NOT NULL REFERENCES chats(id) ON DELETE CASCADE,
  state TEXT NOT NULL CHECK (state IN ('pending', 'cancelling', 'cancelled', 'completed')),
  user_message_id TEXT,
  terminal_message_id TEXT,
  created_at TEXT NOT NULL,
  settled_at TEXT,
  project_filesystem_identity TEXT,
  ran_on TEXT,
  ran_effort TEXT,
  note TEXT,
  tip TEXT
);
)sql";
    batch += kCreateActiveTurnIndex;
    batch += "CREATE INDEX director_operations_project_turns_idx ON director_operations(project_filesystem_identity)"
             " WHERE " LIVE_TURN ";\n";
    batch += R"sql(
CREATE TABLE message_attachments (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  ordinal INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('image','text')),
  display_name TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  byte_length INTEGER NOT NULL,
  PRIMARY KEY (message_id, ordinal)
);
)sql";
    batch += kCreateMessageAssetReferences;
    batch += R"sql(
CREATE TABLE stage_capability_operations (
  operation_id TEXT PRIMARY KEY NOT NULL,
  request_hash TEXT NOT NULL,
  chat_id TEXT NOT NULL,
  project_identity TEXT NOT NULL,
  project_filesystem_identity TEXT NOT NULL,
  operation_kind TEXT NOT NULL CHECK (operation_kind IN ('create','update','remove')),
  binding_id TEXT,
  binding_revision INTEGER,
  state TEXT NOT NULL CHECK (state IN ('pending','journaled','committed','failed','cancelled','recovery_pending')),
  receipt_json TEXT,
  error_json TEXT,
  journal_path TEXT NOT NULL,
  created_at TEXT NOT NULL,
  settled_at TEXT
);
CREATE INDEX stage_capability_operations_recovery_idx ON stage_capability_operations(state, project_filesystem_identity);
)sql";
    batch += kCreateRecoveryPendingIndex;
    batch += kCreateFirstOpenThreads;
    batch += "PRAGMA user_version = 19;\nCOMMIT;";
    return batch;
}

std::string closing(std::int64_t version) { return fmt::format("PRAGMA user_version = {};\nCOMMIT;", version); }

std::string add_missing_columns(std::string_view table, std::vector<std::string_view> wanted,
                                const std::vector<std::string>& present) {
    std::string statements;
    for (auto column : wanted) {
        if (std::find(present.begin(), present.end(), column) != present.end()) continue;
        statements += fmt::format("ALTER TABLE {} ADD COLUMN {} TEXT;\n", table, column);
    }
    return statements;
}

// The batch that lifts a file from `version` to the next one.
Result<std::string> step_batch(sql::Connection& db, std::int64_t version) {
    std::string batch = "BEGIN IMMEDIATE;\n";
    switch (version) {
    case 10:
        batch += kCreateMessageAssetReferences;
        break;
    case 11:
        batch += "DROP INDEX IF EXISTS director_operations_active_chat_idx;\n";
        batch += kCreateActiveTurnIndex;
        batch += "DROP INDEX IF EXISTS stage_capability_operations_active_project_idx;\n";
        break;
    case 12:
        batch += "ALTER TABLE director_operations ADD COLUMN project_filesystem_identity TEXT;\n"
                 "UPDATE director_operations SET project_filesystem_identity ="
                 " (SELECT folder_filesystem_identity FROM chats WHERE chats.id = director_operations.chat_id);\n";
        // Not unique: a file that already holds two live turns in one folder
        // would fail this step on every start, and start-up could never get
        // past it. The lazy step replaces this index in any case.
        batch += "CREATE INDEX director_operations_active_project_turn_idx"
                 " ON director_operations(project_filesystem_identity) WHERE " LIVE_TURN ";\n";
        break;
    case 13:
        batch += "CREATE UNIQUE INDEX IF NOT EXISTS stage_capability_operations_active_project_idx"
                 " ON stage_capability_operations(project_filesystem_identity) WHERE state = 'recovery_pending';\n";
        break;
    case 14:
        batch += "CREATE TABLE IF NOT EXISTS first_open_threads (\n"
                 "  session_id TEXT PRIMARY KEY NOT NULL,\n"
                 "  thread TEXT NOT NULL,\n"
                 "  flushed INTEGER NOT NULL DEFAULT 0 CHECK (flushed IN (0,1))\n"
                 ");\n";
        break;
    case 15: {
        auto columns = TRY(read_table_column_names(db, "chats"));
        batch += add_missing_columns("chats", {"model_key", "reasoning_effort"}, columns);
        break;
    }
    case 16: {
        auto columns = TRY(read_table_column_names(db, "chats"));
        batch += add_missing_columns("chats", {"permission_mode"}, columns);
        break;
    }
    case 17: {
        auto columns = TRY(read_table_column_names(db, "director_operations"));
        batch += add_missing_columns("director_operations", {"ran_on", "ran_effort"}, columns);
        break;
    }
    case 18: {
        auto columns = TRY(read_table_column_names(db, "director_operations"));
        batch += add_missing_columns("director_operations", {"note"}, columns);
        break;
    }
    default:
        // Only called for versions 10 to 18.
        return fail(fmt::format("{}no upgrade step from version {}", sql::kDatabaseFailed, version));
    }
    batch += closing(version + 1);
    return batch;
}

Status add_lazy_column(sql::Connection& db, std::string_view column) {
    if (TRY(director_operation_column_exists(db, column))) return {};
    // The probe is repeated under the write lock: another process may have
    // added the column between the first probe and the lock.
    auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
    if (!TRY(director_operation_column_exists(db, column)))
        TRY_STATUS(db.exec(fmt::format("ALTER TABLE director_operations ADD COLUMN {} TEXT;", column)));
    return transaction.commit();
}

Status replace_project_index(sql::Connection& db) {
    constexpr std::string_view kOld = "director_operations_active_project_turn_idx";
    constexpr std::string_view kNew = "director_operations_project_turns_idx";
    if (!TRY(index_exists(db, kOld)) && TRY(index_exists(db, kNew))) return {};
    auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
    if (TRY(index_exists(db, kOld)) || !TRY(index_exists(db, kNew))) {
        TRY_STATUS(db.exec("DROP INDEX IF EXISTS director_operations_active_project_turn_idx;\n"
                           "DROP INDEX IF EXISTS director_operations_project_turns_idx;\n"
                           "CREATE INDEX IF NOT EXISTS director_operations_project_turns_idx"
                           " ON director_operations(project_filesystem_identity)"
                           " WHERE " LIVE_TURN " AND (turn_kind IS NULL OR turn_kind='build');"));
    }
    return transaction.commit();
}

}  // namespace

Result<bool> director_operation_column_exists(sql::Connection& db, std::string_view column) {
    auto count = TRY(sql::query_int(db, "SELECT COUNT(*) FROM pragma_table_info('director_operations') WHERE name=?1",
                                    column));
    return count.value_or(0) > 0;
}

Result<bool> index_exists(sql::Connection& db, std::string_view index) {
    auto row = TRY(sql::query_int(db, "SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1", index));
    return row.has_value();
}

Result<std::vector<std::string>> read_table_column_names(sql::Connection& db, std::string_view table) {
    // The two tables are named in fixed statements: a table name cannot be a
    // parameter of pragma_table_info's argument list here.
    std::string_view query;
    if (table == "chats") query = "SELECT name FROM pragma_table_info('chats')";
    else if (table == "director_operations") query = "SELECT name FROM pragma_table_info('director_operations')";
    else return fail(fmt::format("{}no column probe for table {}", sql::kDatabaseFailed, table));
    auto statement = TRY(db.prepare(query));
    std::vector<std::string> names;
    while (TRY(statement.step())) names.push_back(statement.column_text(0));
    return names;
}

Status ensure_lazy_schema(sql::Connection& db) {
    for (std::string_view column : {"tip", "failure_code", "turn_kind"}) TRY_STATUS(add_lazy_column(db, column));
    TRY_STATUS(replace_project_index(db));
    TRY_STATUS(db.exec("CREATE TABLE IF NOT EXISTS chat_pins (\n"
                       "  chat_id TEXT PRIMARY KEY NOT NULL REFERENCES chats(id) ON DELETE CASCADE,\n"
                       "  pinned_at TEXT NOT NULL\n"
                       ");"));
    TRY_STATUS(db.exec("CREATE TABLE IF NOT EXISTS chat_archives (\n"
                       "  chat_id TEXT PRIMARY KEY NOT NULL REFERENCES chats(id) ON DELETE CASCADE,\n"
                       "  archived_at TEXT NOT NULL\n"
                       ");"));
    TRY_STATUS(db.exec("CREATE TABLE IF NOT EXISTS chat_turn_modes (\n"
                       "  chat_id TEXT PRIMARY KEY NOT NULL REFERENCES chats(id) ON DELETE CASCADE,\n"
                       "  mode TEXT NOT NULL CHECK (mode = 'ask')\n"
                       ");"));
    TRY_STATUS(db.exec("CREATE TABLE IF NOT EXISTS product_row_outbox (\n"
                       "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  created_at_ms INTEGER NOT NULL,\n"
                       "  event_name TEXT NOT NULL,\n"
                       "  body TEXT NOT NULL,\n"
                       "  attempts INTEGER NOT NULL,\n"
                       "  next_attempt_at_ms INTEGER NOT NULL\n"
                       ");\n"
                       "CREATE INDEX IF NOT EXISTS product_row_outbox_due_idx ON product_row_outbox(next_attempt_at_ms);"));
    TRY_STATUS(db.exec("CREATE INDEX IF NOT EXISTS messages_role_chat_created_idx ON messages(role, chat_id, created_at);"));
    return {};
}

Status migrate_local_state_db(sql::Connection& db) {
    for (;;) {
        std::int64_t version = TRY(db.user_version());
        if (version == 0) {
            TRY_STATUS(db.exec(fresh_batch()));
            return ensure_lazy_schema(db);
        }
        if (version < kOldestUpgradableSchemaVersion)
            return fail(fmt::format("local_database_schema_obsolete:{}", version));
        if (version == kLocalStateSchemaVersion) return ensure_lazy_schema(db);
        if (version > kLocalStateSchemaVersion) return fail(fmt::format("local_database_schema_too_new:{}", version));
        TRY_STATUS(db.exec(TRY(step_batch(db, version))));
    }
}

}  // namespace zembrook
