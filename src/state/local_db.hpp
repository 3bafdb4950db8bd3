#pragma once
// The one way into local-state-v1.sqlite3: each operation opens its own
// short-lived connection, uses it on one thread and drops it. There is no
// pool. The first open of a path in the process brings its schema up to date.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

inline constexpr const char* kLocalStateFileName = "local-state-v1.sqlite3";

// Foreign keys on, write-ahead log, a 30-second busy time-out. Errors:
// "local_data_directory_failed:", "local_database_open_failed:",
// "local_database_failed:", and the upgrade's own codes.
Result<sql::Connection> open_local_state_db(const std::filesystem::path& path);

struct RetiredDatabase {
    std::filesystem::path path;   // the main file under its retired name
    std::int64_t version = 0;     // the schema version found in it
};

struct StartupDatabase {
    sql::Connection db;
    std::optional<RetiredDatabase> retired;
};

// The setup hook's open: a file written by a newer program (version 20 or
// more) is first moved aside with its side files, so this program starts on a
// fresh file. Extra errors: "local_database_path_invalid",
// "local_database_retire_failed:".
Result<StartupDatabase> open_local_state_db_retiring_newer(const std::filesystem::path& path);

namespace detail {
// The same with the clock given, so the retired name can be known in advance.
Result<StartupDatabase> open_local_state_db_retiring_newer(const std::filesystem::path& path, std::int64_t now_ms);
}  // namespace detail

}  // namespace zembrook
