#pragma once
// The layout of local-state-v1.sqlite3 and the upgrade of older files to it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

inline constexpr std::int64_t kLocalStateSchemaVersion = 19;
// The oldest version an upgrade starts from.
inline constexpr std::int64_t kOldestUpgradableSchemaVersion = 10;

// Brings the file behind `db` to the current version: the whole schema for an
// empty file, one step per version from 10, then the lazy additions. Errors:
// "local_database_failed:…", "local_database_schema_obsolete:<v>",
// "local_database_schema_too_new:<v>". A failed step is left for SQLite to
// roll back when the caller closes the connection.
Status migrate_local_state_db(sql::Connection& db);

// The additions every open repeats: safe to run any number of times.
Status ensure_lazy_schema(sql::Connection& db);

// Probes used by the upgrade and by the director rows.
Result<bool> director_operation_column_exists(sql::Connection& db, std::string_view column);
Result<bool> index_exists(sql::Connection& db, std::string_view index);
// The column names of `chats` or `director_operations`, in table order.
Result<std::vector<std::string>> read_table_column_names(sql::Connection& db, std::string_view table);

}  // namespace zembrook
