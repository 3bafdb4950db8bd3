#include "state/sqlite.hpp"

#include <sqlite3.h>

#include <climits>

namespace zembrook::sql {

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

Result<Connection> Connection::open_raw(const std::string& path, int busy_timeout_ms) {
    sqlite3* db = nullptr;
    // A link at the database's name is refused: followed, a dangling one
    // would have SQLite create the database wherever it points.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail(std::move(text));
    }
    Connection connection(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    return connection;
}

bool Connection::read_only() const { return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1; }

std::string Connection::error_text() const {
    return std::string(kDatabaseFailed) + (db_ != nullptr ? sqlite3_errmsg(db_) : "no connection");
}

Status Connection::exec(std::string_view sql_text) {
    std::string owned(sql_text);
    char* message = nullptr;
    int rc = sqlite3_exec(db_, owned.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    std::string text = std::string(kDatabaseFailed) + (message != nullptr ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return fail(std::move(text));
}

Result<Statement> Connection::prepare(std::string_view sql_text) {
    sqlite3_stmt* stmt = nullptr;
    if (sql_text.size() > static_cast<std::size_t>(INT_MAX)) return fail(std::string(kDatabaseFailed) + "statement too long");
    int rc = sqlite3_prepare_v2(db_, sql_text.data(), static_cast<int>(sql_text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return fail(error_text());
    }
    return Statement(stmt, db_);
}

Status Connection::set_busy_timeout(int milliseconds) {
    if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) return fail(error_text());
    return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Result<std::int64_t> Connection::user_version() {
    auto version = TRY(query_int(*this, "PRAGMA user_version"));
    return version.value_or(0);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

std::string Statement::error_text() const { return std::string(kDatabaseFailed) + sqlite3_errmsg(db_); }

Status Statement::bind(int index, std::string_view value) {
    if (value.size() > static_cast<std::size_t>(INT_MAX)) return fail(std::string(kDatabaseFailed) + "string or blob too big");
    // An empty view may carry a null pointer, which SQLite would bind as NULL.
    const char* data = value.data() != nullptr ? value.data() : "";
    if (sqlite3_bind_text(stmt_, index, data, static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        return fail(error_text());
    return {};
}

Status Statement::bind(int index, Text value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
}

Status Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return fail(error_text());
    return {};
}

Status Statement::bind(int index, std::nullopt_t) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return fail(error_text());
    return {};
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(error_text());
}

Status Statement::run() {
    while (TRY(step())) {
    }
    return {};
}

Status Statement::reset() {
    if (sqlite3_reset(stmt_) != SQLITE_OK) return fail(error_text());
    return {};
}

bool Statement::column_is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

std::int64_t Statement::column_int(int index) const { return sqlite3_column_int64(stmt_, index); }

std::string Statement::column_text(int index) const {
    const unsigned char* text = sqlite3_column_text(stmt_, index);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::optional<std::string> Statement::column_optional_text(int index) const {
    if (column_is_null(index)) return std::nullopt;
    return column_text(index);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

ColumnType Statement::column_type(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER: return ColumnType::integer;
        case SQLITE_FLOAT: return ColumnType::real;
        case SQLITE_TEXT: return ColumnType::text;
        case SQLITE_BLOB: return ColumnType::blob;
        default: return ColumnType::null;
    }
}

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

Result<Transaction> Transaction::begin(Connection& db, TransactionKind kind) {
    TRY_STATUS(db.exec(kind == TransactionKind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN"));
    return Transaction(&db);
}

Transaction::~Transaction() {
    // The caller is already failing; a ROLLBACK that fails too leaves the
    // transaction to end when the connection closes.
    if (db_ != nullptr && db_->in_transaction()) (void)db_->exec("ROLLBACK");
}

Status Transaction::commit() {
    Connection* db = std::exchange(db_, nullptr);
    auto status = db->exec("COMMIT");
    // A COMMIT that failed may leave the transaction open (busy); end it here
    // so the caller's error leaves nothing behind (or, should that fail too,
    // when the connection closes).
    if (!status && db->in_transaction()) (void)db->exec("ROLLBACK");
    return status;
}

}  // namespace zembrook::sql
