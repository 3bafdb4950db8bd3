// Every registered command against its row of the command table (name, kind,
// parameters in order), and how many rows are still waiting for their bodies.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/command_families.hpp"
#include "ipc/dispatcher.hpp"
#include "support/child_process.hpp"

namespace zembrook::ipc {
namespace {

[[maybe_unused]] const bool kCommandTableInstalled = install_command_table(app::command_families());

struct Row {
    std::string kind;
    std::string params;
};

std::map<std::string, Row> load_table() {
    std::ifstream in(test::source_dir() + "/tests/app/command_table.tsv");
    std::map<std::string, Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, kind, params;
        std::getline(fields, name, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, params);
        EXPECT_TRUE(rows.emplace(name, Row{kind, params}).second) << "row twice: " << name;
    }
    return rows;
}

// What the program injects from the application (its handle, AppState, or an
// area's service taken from AppState) is one kind of parameter to the page:
// the table's wording of the first two, and the service, read alike.
std::string same_application_wording(std::string params) {
    for (std::string_view word : {"(application handle)", "(`AppState`)"})
        for (auto at = params.find(word); at != std::string::npos; at = params.find(word))
            params.replace(at, word.size(), "(application)");
    return params;
}

// A command's parameters in the table's wording.
std::string describe_parameters(const CommandEntry& entry) {
    std::string out;
    for (const auto& p : entry.parameters()) {
        if (!out.empty()) out += "; ";
        switch (p.kind) {
            case ParamKind::app: out += "(application handle)"; break;
            case ParamKind::state: out += "(`AppState`)"; break;
            case ParamKind::service: out += "(application)"; break;
            case ParamKind::window: out += "(calling window)"; break;
            case ParamKind::raw_request: out += "(raw request)"; break;
            case ParamKind::payload: out += "`" + std::string(p.key) + "` " + p.type_text(); break;
        }
    }
    return out.empty() ? "none" : out;
}

TEST(CommandTable, EveryRegisteredCommandMatchesItsRow) {
    auto rows = load_table();
    ASSERT_EQ(rows.size(), 511u);
    std::set<std::string_view> seen;
    for (const CommandEntry* entry : registered_commands()) {
        EXPECT_TRUE(seen.insert(entry->name).second) << "registered twice: " << entry->name;
        auto row = rows.find(std::string(entry->name));
        ASSERT_NE(row, rows.end()) << "not in the table: " << entry->name;
        EXPECT_EQ(entry->kind == CommandKind::sync ? "sync" : "async", row->second.kind) << entry->name;
        EXPECT_EQ(same_application_wording(describe_parameters(*entry)), same_application_wording(row->second.params))
            << entry->name;
    }
    std::size_t waiting = rows.size() - seen.size();
    std::cout << "command table: " << seen.size() << " of " << rows.size() << " commands registered, " << waiting
              << " rows still unregistered\n";
    RecordProperty("unregistered_rows", static_cast<int>(waiting));
}

TEST(CommandTable, LooksUpEveryNameAndNoNearMiss) {
    auto rows = load_table();
    for (const auto& [name, row] : rows) {
        const CommandEntry* entry = find_command(name);
        bool registered = false;
        for (const CommandEntry* e : registered_commands()) registered = registered || e->name == name;
        EXPECT_EQ(entry != nullptr, registered) << name;
        if (entry) {
            EXPECT_EQ(entry->name, name);
        }
        std::string upper = name;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(find_command(upper), nullptr) << upper;
        EXPECT_EQ(find_command(name + " "), nullptr) << name;
        EXPECT_EQ(find_command(name.substr(0, name.size() - 1)), nullptr) << name;
    }
}

}  // namespace
}  // namespace zembrook::ipc
