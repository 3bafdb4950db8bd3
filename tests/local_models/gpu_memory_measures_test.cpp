// The GPU memory measures of Godot plays: read strictly, an unreadable file
// giving none, and written back for the page.

#include "local_models/gpu_memory_measures.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace zembrook::local_models {
namespace {

TEST(GodotMeasures, ReadsTheFileOrNothing) {
    struct Case {
        std::string file;
        std::string error;  // "" when it reads
    };
    const std::string measure = R"({"projectRoot":"/g","projectName":"G","peakBytes":3,"editorBytes":1,"gameBytes":2,)"
                                R"("measuredAtMs":5,"samples":4294967295,"note":{"x":[1]}})";
    const Case cases[] = {
        {R"({"projects":[]})", ""},
        {R"({"projects":[)" + measure + "]}", ""},
        {R"({"projects":[["/g","G",3,1,2,null,5,7]]})", ""},
        {"{}", "missing field `projects` at line 1 column 2"},
        {R"({"projects":[["/g","G",3,1,2,null,5]]})",
         "invalid length 7, expected struct GodotPlayMeasure with 8 elements at line 1 column 36"},
        {R"({"projects":[["/g","G",3,1,2,null,5,4294967296]]})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 46"},
        {R"({"projects":[["/g","G",3,1,2,null,5,1,0]]})", "trailing characters at line 1 column 39"},
        {R"({"projects":[],"projects":[]})", "duplicate field `projects` at line 1 column 25"},
        {R"([])", "invalid length 0, expected struct GodotMeasures with 1 element at line 1 column 2"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        auto r = codec::read<GodotMeasures>(c.file);
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.file;
        test::write_file(dir / "godot-gpu-memory.json", c.file);
        EXPECT_EQ(read_godot_measures(dir / "godot-gpu-memory.json").size(), r ? r->projects.size() : 0u) << c.file;
    }
    EXPECT_TRUE(read_godot_measures(dir / "missing.json").empty());
}

TEST(GodotMeasures, WritesEveryKeyForThePage) {
    auto read = codec::read<GodotMeasures>(
        R"({"projects":[{"projectRoot":"/g","projectName":"G","peakBytes":3,"editorBytes":1,"gameBytes":2,)"
        R"("measuredAtMs":5,"samples":6}]})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(codec::write(read->projects),
              R"([{"projectRoot":"/g","projectName":"G","peakBytes":3,"editorBytes":1,"gameBytes":2,"gpuId":null,)"
              R"("measuredAtMs":5,"samples":6}])");
}

}  // namespace
}  // namespace zembrook::local_models
