#include "state/db_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "state/local_db.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {

sql::Connection open_plain(const std::filesystem::path& path) {
    auto db = sql::Connection::open_raw(path.string(), 5000);
    if (!db) throw std::runtime_error(db.error());
    return std::move(*db);
}

void build_fixture(const std::filesystem::path& path, const std::string& name) {
    auto text = read_file(std::filesystem::path(source_dir()) / "tests/state/fixtures" / (name + ".sql"));
    // A fixture that shows one fault names the fixture it changes on its
    // first line, so it holds only the rows that make the fault.
    constexpr std::string_view kOnTopOf = "-- on top of: ";
    if (text.starts_with(kOnTopOf)) {
        auto end = text.find('\n');
        build_fixture(path, text.substr(kOnTopOf.size(), end - kOnTopOf.size()));
    }
    auto db = open_plain(path);
    auto status = db.exec(text);
    if (!status) throw std::runtime_error(name + ": " + status.error());
}

// A table that gained columns by ALTER compares equal to one created whole.
std::string normalise_sql(const std::string& text) {
    std::string spaced;
    bool blank = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !spaced.empty()) spaced += ' ';
        blank = false;
        spaced += c;
    }
    std::string out;
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        char c = spaced[i];
        if (c == ' ') {
            char before = out.empty() ? '\0' : out.back();
            char after = i + 1 < spaced.size() ? spaced[i + 1] : '\0';
            if (before == '(' || before == ',' || after == ')' || after == ',' || after == '(') continue;
        }
        out += c;
    }
    return out;
}

std::vector<std::string> query_rows(sql::Connection& db, const std::string& query) {
    auto statement = db.prepare(query);
    if (!statement) throw std::runtime_error(statement.error());
    std::vector<std::string> rows;
    for (;;) {
        auto row = statement->step();
        if (!row) throw std::runtime_error(row.error());
        if (!*row) break;
        std::string text;
        for (int i = 0; i < statement->column_count(); ++i) {
            if (i > 0) text += "|";
            text += statement->column_is_null(i) ? "∅" : statement->column_text(i);
        }
        rows.push_back(text);
    }
    return rows;
}

std::vector<std::string> schema_rows(sql::Connection& db) {
    auto rows = query_rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
    for (auto& row : rows) row = normalise_sql(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> table_rows(sql::Connection& db, const std::string& table, const std::string& columns) {
    auto rows = query_rows(db, "SELECT " + columns + " FROM " + table);
    std::sort(rows.begin(), rows.end());
    return rows;
}

sql::Connection LocalDbTest::open() {
    auto db = open_local_state_db(dir_ / "local-state-v1.sqlite3");
    if (!db) throw std::runtime_error(db.error());
    return std::move(*db);
}

std::vector<std::string> LocalDbTest::rows(const std::string& query) {
    auto db = open();
    return query_rows(db, query);
}

void LocalDbTest::add_two_chats() {
    auto db = open();
    auto status = db.exec(
        "INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) VALUES"
        " ('c1','Castle','/g','unix-v1:1:2','2024-01-01T00:00:00+00:00','2024-01-01T00:00:00+00:00'),"
        " ('c2','Racer','/r','unix-v1:1:3','2024-01-01T00:00:00+00:00','2024-01-01T00:00:00+00:00');");
    ASSERT_TRUE(status.has_value()) << status.error();
}

}  // namespace zembrook::test
