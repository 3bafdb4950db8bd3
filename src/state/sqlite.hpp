#pragma once
// A thin owner of SQLite connections and statements. Every failure becomes
// the store's one database error text, "local_database_failed:" followed by
// SQLite's own message, so callers never see a result code. All SQL takes
// parameters; nothing from outside is ever pasted into statement text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace zembrook::sql {

// The prefix of every database failure that crosses into other areas.
inline constexpr std::string_view kDatabaseFailed = "local_database_failed:";

class Statement;

class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* db) : db_(db) {}
    Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Closing ends any transaction left open, which SQLite rolls back.
    ~Connection();

    // Opens read-write, creating the file, with URI names and no
    // per-connection mutex (one thread uses a connection at a time) and
    // extended result codes. Errors are the bare SQLite text; the caller
    // chooses the code.
    static Result<Connection> open_raw(const std::string& path, int busy_timeout_ms);
    // True when SQLite fell back to reading only (the file or its folder
    // cannot be written): every write would then be refused.
    bool read_only() const;

    sqlite3* handle() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }

    // Runs one or more statements without parameters.
    Status exec(std::string_view sql_text);
    Result<Statement> prepare(std::string_view sql_text);
    Status set_busy_timeout(int milliseconds);
    std::int64_t changes() const;
    bool in_transaction() const;
    // "local_database_failed:" and the connection's last error message.
    std::string error_text() const;

    // "PRAGMA user_version" as a signed number.
    Result<std::int64_t> user_version();

private:
    sqlite3* db_ = nullptr;
};

// A value bound to a parameter. nullopt binds NULL.
using Text = std::optional<std::string_view>;

// The storage class of a value in a result row.
enum class ColumnType { integer, real, text, blob, null };

class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    Statement(Statement&& other) noexcept
        : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in "?1".
    Status bind(int index, std::string_view value);
    Status bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Status bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Status bind(int index, Text value);
    Status bind(int index, std::int64_t value);
    Status bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Status bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    Status bind(int index, std::nullopt_t);

    // Binds every argument in order, from parameter 1.
    template <class... Args>
    Status bind_all(Args&&... args) {
        int index = 0;
        Status status;
        ((status = status ? bind(++index, std::forward<Args>(args)) : status), ...);
        return status;
    }

    // true: a row is ready; false: the statement is done.
    Result<bool> step();
    // Steps to the end, expecting no row to matter.
    Status run();
    Status reset();

    bool column_is_null(int index) const;
    std::int64_t column_int(int index) const;
    // Text of a column; NULL reads as empty.
    std::string column_text(int index) const;
    std::optional<std::string> column_optional_text(int index) const;
    int column_count() const;
    ColumnType column_type(int index) const;
    std::string column_name(int index) const;

private:
    std::string error_text() const;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
};

enum class TransactionKind { Deferred, Immediate };

// A transaction that rolls back unless committed.
class Transaction {
public:
    static Result<Transaction> begin(Connection& db, TransactionKind kind);
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();
    Status commit();

private:
    explicit Transaction(Connection* db) : db_(db) {}
    Connection* db_ = nullptr;
};

// Prepares, binds and runs one statement; answers the number of rows changed.
template <class... Args>
Result<std::int64_t> execute(Connection& db, std::string_view sql_text, Args&&... args) {
    auto statement = TRY(db.prepare(sql_text));
    TRY_STATUS(statement.bind_all(std::forward<Args>(args)...));
    TRY_STATUS(statement.run());
    return db.changes();
}

// Reads the first column of the first row as optional text (none: no row).
template <class... Args>
Result<std::optional<std::string>> query_text(Connection& db, std::string_view sql_text, Args&&... args) {
    auto statement = TRY(db.prepare(sql_text));
    TRY_STATUS(statement.bind_all(std::forward<Args>(args)...));
    if (!TRY(statement.step())) return std::optional<std::string>{};
    return std::optional<std::string>(statement.column_text(0));
}

// Reads the first column of the first row as an integer (none: no row).
template <class... Args>
Result<std::optional<std::int64_t>> query_int(Connection& db, std::string_view sql_text, Args&&... args) {
    auto statement = TRY(db.prepare(sql_text));
    TRY_STATUS(statement.bind_all(std::forward<Args>(args)...));
    if (!TRY(statement.step())) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(statement.column_int(0));
}

}  // namespace zembrook::sql
