#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "projects/external_editor.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::projects {
namespace {

using Args = std::vector<std::string>;

TEST(ExternalEditor, TemplatesBecomeArgumentLists) {
    FileLocation at{"/g/a b.gd", 12, 3};
    struct Case { std::string tmpl; bool with_file; Args args; };
    const Case cases[] = {
        {"", true, {}},
        {"  \t ", true, {}},
        {"--goto   {file}:{line}:{col}", true, {"--goto", "/g/a b.gd:12:3"}},
        {"--goto {file}:{line}:{col}", false, {"--goto", "/my game:1:1"}},
        {"\"\" -n", true, {"", "-n"}},
        {"\"{project}/a dir\" x\"y z\"", true, {"/my game/a dir", "xy z"}},
        {"{File} {PROJECT}", true, {"{File}", "{PROJECT}"}},
        {"a\\ b", true, {"a\\", "b"}},
        {"{project}", true, {"/my game"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_editor_argument_template(c.tmpl, "/my game", c.with_file ? std::optional(at) : std::nullopt),
                  c.args)
            << c.tmpl;
    // Each placeholder is filled in the result of the one before.
    EXPECT_EQ(expand_editor_argument_template("{file}", "/p", FileLocation{"/p/{line}.gd", 7, 1}), (Args{"/p/7.gd"}));
}

TEST(ExternalEditor, TheFirstKnownEditorOnPathWins) {
    test::TempDir dir;
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.str().c_str(), 1);
    EXPECT_EQ(first_code_editor_on_path(), std::nullopt);
    for (const char* name : {"zed", "cursor"}) {
        test::write_file(dir / name, "#!/bin/sh\n");
        ::chmod((dir / name).c_str(), 0755);
    }
    EXPECT_EQ(first_code_editor_on_path(), CodeEditorKind::cursor);
    setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace zembrook::projects
