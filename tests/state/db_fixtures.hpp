#pragma once
// Databases for the state store's tests: files built from the SQL fixtures
// under tests/state/fixtures/, and readers that turn a file's schema and rows
// into plain text for comparison.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {

// Creates `path` from fixtures/<name>.sql.
void build_fixture(const std::filesystem::path& path, const std::string& name);

// A raw connection without the store's pragmas or upgrade.
sql::Connection open_plain(const std::filesystem::path& path);

// SQL with white space collapsed and dropped next to punctuation.
std::string normalise_sql(const std::string& text);

// Every sqlite_master row as "type name tbl_name sql", with the SQL's white
// space normalised, sorted.
std::vector<std::string> schema_rows(sql::Connection& db);

// Every row of `table` (the named columns) as text, sorted.
std::vector<std::string> table_rows(sql::Connection& db, const std::string& table, const std::string& columns);

// Runs a query and answers its rows, columns joined with "|" and NULL as "∅".
std::vector<std::string> query_rows(sql::Connection& db, const std::string& query);

// A test with a local database of its own in a temporary folder; each call
// opens a fresh connection, as the commands do.
class LocalDbTest : public ::testing::Test {
protected:
    sql::Connection open();
    std::vector<std::string> rows(const std::string& query);
    // Two chats, "c1" in /g and "c2" in /r.
    void add_two_chats();
    TempDir dir_;
};

}  // namespace zembrook::test
