// The model reader against the stand-in Godot: the answer comes back, the
// scratch folder goes, and every way a read can fail gives its text.

#include "engines/model_reader.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using test::EngineFixture;

TEST(ModelReader, ReadsThroughAScratchFolderThatGoes) {
    EngineFixture f;
    ModelReadRequest request{f.godot.project(), "res://models/crate.glb", {}, f.data(), std::nullopt};
    auto answer = run_model_reader(f.godot.engine(), request);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), R"({"loaded":true,"model":"res://models/crate.glb"})");
    auto calls = f.calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0].args;
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
              (std::vector<std::string>{"--headless", "--path", ".", "--script"}));
    EXPECT_EQ(fs::path(args[4]).filename(), "read_model.gd");
    EXPECT_TRUE(fs::path(args[4]).parent_path().filename().string().starts_with("zembrook-model-read-"));
    EXPECT_EQ(args[5], "--");
    EXPECT_EQ(fs::path(calls[0].cwd), f.godot.project());
    EXPECT_FALSE(fs::exists(fs::path(args[4]).parent_path()));
}

TEST(ModelReader, FailuresGiveTheirTexts) {
    EngineFixture f;
    for (std::string_view path : {"models/a.glb", "res://models/../secret.glb"}) {
        ModelReadRequest request{f.godot.project(), std::string(path), {}, std::nullopt, std::nullopt};
        EXPECT_EQ(run_model_reader(f.godot.engine(), request).error(),
                  "model_read_invalid: " + std::string(path) + " is not a res:// path in this game.");
    }
    EXPECT_TRUE(f.calls().empty());

    const std::string long_output(2000, 'y');
    struct Case {
        std::string behaviour;
        std::string error;  // the start of the error text
    };
    const Case cases[] = {
        {"model_answer=\nstderr=" + long_output + "z\n",
         "model_read_unanswered: Godot ran and wrote no read of the model. What it printed:\n" + std::string(1499, 'y') + "z"},
        {"model_answer_size=8388609\n", "model_read_unanswered: "},
        {"model_answer={oops\n", "model_read_invalid: Godot's read of the model is not JSON ("},
        {"signal=11\n", "model_read_failed: model_read_crashed_signal:11"},
    };
    for (const auto& c : cases) {
        f.godot.behave(c.behaviour);
        ModelReadRequest request{f.godot.project(), "res://a.glb", {}, std::nullopt, std::nullopt};
        auto read = run_model_reader(f.godot.engine(), request);
        ASSERT_FALSE(read) << c.behaviour;
        EXPECT_TRUE(read.error().starts_with(c.error)) << c.behaviour << "\n" << read.error().substr(0, 200);
    }
    f.godot.behave("model_answer_size=8388608\n");
    ModelReadRequest at_cap{f.godot.project(), "res://a.glb", {}, std::nullopt, std::nullopt};
    EXPECT_TRUE(run_model_reader(f.godot.engine(), at_cap));

    f.godot.behave("hang=1\n");
    ModelReadRequest cancelled{f.godot.project(), "res://a.glb", [] { return true; }, std::nullopt, std::nullopt};
    EXPECT_EQ(run_model_reader(f.godot.engine(), cancelled).error(),
              "model_read_cancelled: The turn was stopped while Godot was reading the model.");
    EXPECT_TRUE(f.godot.leftovers().empty());
}

}  // namespace
}  // namespace zembrook::engines
