// The editor view file's text: read leniently, rewritten keeping the rest.

#include "editor/view_file.hpp"

#include <gtest/gtest.h>

namespace zembrook::editor {
namespace {

TEST(EditorViewFile, ReadsTheFirstNameLineWithAView) {
    const struct {
        std::string text;
        std::optional<std::string> view;
    } cases[] = {
        {"[view]\n\nname=\"simple\"\n", "simple"},
        {"name = \"full\"", std::nullopt},  // "=" must follow the name directly
        {"name=\"other\"\nname=full\n", "full"},
        {"[other]\nname=\"simple\"\r\n", "simple"},  // sections are not looked at
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_view_cfg_name(c.text), c.view) << c.text;
}

TEST(EditorViewFile, WritesTheNameLineIntoItsSection) {
    const struct {
        std::string before, view, after;
    } cases[] = {
        {"", "simple", "[view]\n\nname=\"simple\"\n"},
        {"[other]\nkey=1\n", "full", "[view]\n\nname=\"full\"\n\n[other]\nkey=1\n"},
        {"[view]\nname=\"beginner\"\nname=\"simple\"\n[other]\nkey=1\n", "full",
         "[view]\nname=\"full\"\n[other]\nkey=1\n"},
        {"[view]\nzoom=2\n[other]\nkey=1", "simple", "[view]\nzoom=2\nname=\"simple\"\n[other]\nkey=1\n"},
        // The empty line after the last line feed stays before the appended name.
        {"[view]\r\nzoom=2\r\n", "full", "[view]\nzoom=2\n\nname=\"full\"\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(set_view_cfg_name(c.before, c.view), c.after) << c.before;
}

}  // namespace
}  // namespace zembrook::editor
