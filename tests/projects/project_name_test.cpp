// The one rule that turns a new game's name into its folder name.

#include <gtest/gtest.h>

#include <string>

#include "projects/project_name.hpp"

namespace zembrook::projects {
namespace {

struct Case {
    std::string name;
    std::string display;  // empty: refused with "project_name_invalid"
    std::string folder;
};

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ProjectName, GivesDisplayAndFolderNamesOrRefuses) {
    const Case cases[] = {
        {"  My   Space Game  ", "My   Space Game", "My Space Game"},
        {"Racer: 2/3?", "Racer: 2/3?", "Racer 2 3"},
        {"Level. . .", "Level. . .", "Level"},
        {"nul", "nul", "nul_"},
        {"COM0", "COM0", "COM0_"},
        {"Lpt1", "Lpt1", "Lpt1_"},
        {"aux.old", "aux.old", "aux.old_"},
        {"com", "com", "com"},
        {"COM10", "COM10", "COM10"},
        {"CONSOLE", "CONSOLE", "CONSOLE"},
        {"Tom's #1 & \xF0\x9F\x9A\x80 \xE6\xB8\xB8\xE6\x88\xB2", "Tom's #1 & \xF0\x9F\x9A\x80 \xE6\xB8\xB8\xE6\x88\xB2",
         "Tom's #1 & \xF0\x9F\x9A\x80 \xE6\xB8\xB8\xE6\x88\xB2"},
        {"a\xE2\x80\x83" "b\xE3\x80\x80", "a\xE2\x80\x83" "b", "a b"},  // Unicode spaces
        {".hidden", ".hidden", ".hidden"},
        {repeat("a", 80), repeat("a", 80), repeat("a", 80)},
        {repeat("\xE6\xB8\xB8", 40), repeat("\xE6\xB8\xB8", 40), repeat("\xE6\xB8\xB8", 40)},  // 120 bytes
        {"...", "", ""},
        {".", "", ""},
        {"..", "", ""},
        {"   ", "", ""},
        {"", "", ""},
        {"???", "", ""},
        {"\"*/:<>?\\|", "", ""},
        {repeat("a", 81), "", ""},
        {repeat("\xE6\xB8\xB8", 41), "", ""},  // 41 characters, 123 bytes
        {"My\tGame", "", ""},
        {"My\nGame", "", ""},
        {std::string("My\0Game", 7), "", ""},
        {"Game\x7F", "", ""},
        {"Game\xC2\x85x", "", ""},  // U+0085, a C1 control
        {"bad\xFFutf8", "", ""},
    };
    for (const auto& c : cases) {
        auto r = normalize_project_name(c.name);
        if (c.display.empty()) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), "project_name_invalid") << c.name;
        } else {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(r->display_name, c.display) << c.name;
            EXPECT_EQ(r->folder_name, c.folder) << c.name;
        }
    }
}

}  // namespace
}  // namespace zembrook::projects
