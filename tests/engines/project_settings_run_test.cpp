// Project settings changed through the game's own engine (the stand-in
// answers the applier script): the request and its nonce, the answer's
// checks, the engine that hangs, the cancelled turn, input actions, and
// the wait for an opening editor.

#include "engines/project_settings_run.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/text_tokens.hpp"
#include "editor/opening_marker.hpp"
#include "engine_fixture.hpp"
#include "state/local_db.hpp"
#include "support/time_scale.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using codec::Json;
using test::EngineFixture;

// A stand-in chosen as the project's engine, the project bound.
struct Chosen : EngineFixture {
    Chosen() {
        auto db = open_local_state_db(test::recorded_folders().db()).value();
        auto chosen = set_godot_engine_choice(db, godot.project(), godot.exe().string());
        if (!chosen) throw std::runtime_error(chosen.error());
    }
    ProjectRootHandle root() const { return open_project_root(godot.project().string()).value(); }
    Result<Json> apply(Json request, process::CancelQuery cancelled = {}, ProjectSettingsLimits limits = {}) {
        return apply_project_settings(runtime(), root(), std::move(request), std::move(cancelled), limits);
    }
    std::vector<test::StandInCall> script_calls() const {
        std::vector<test::StandInCall> out;
        for (auto& call : calls())
            if (call.mode == "script") out.push_back(std::move(call));
        return out;
    }
    Json request_file() const {
        return Json::parse(test::read_file(godot.project() / ".zembrook/project-settings-request.json")).value();
    }
};

Json parsed(std::string_view text) { return Json::parse(text).value(); }

TEST(ProjectSettingsRun, AppliesThroughTheChosenEngineWithAFreshNonce) {
    Chosen f;
    f.godot.behave(R"(applier_answer={"ok":true,"settings":{"display/x":2},"changed":["display/x"],"notes":[]})" "\n");
    // An answer left by an earlier call is never taken for this one's.
    test::write_file(f.godot.project() / ".zembrook/project-settings-answer.json", R"({"nonce":"old","ok":true})");

    auto answer = f.apply(parsed(R"({"settings":{"display/x":2},"nonce":"mine"})"));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), R"({"changed":["display/x"],"notes":[],"settings":{"display/x":2}})");

    const fs::path project = f.godot.project();
    auto request = f.request_file();
    ASSERT_NE(request.find("nonce")->as_string(), nullptr);
    EXPECT_TRUE(is_canonical_uuid_v4(*request.find("nonce")->as_string()));
    EXPECT_EQ(*request.find("answer")->as_string(), (project / ".zembrook/project-settings-answer.json").string());
    EXPECT_EQ(request.find("settings")->dump(), R"({"display/x":2})");

    auto calls = f.script_calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 9u);
    const fs::path applier = calls[0].args[6];
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--headless", "--path", ".", "--log-file",
                                                       (project / ".zembrook/project-settings.log").string(), "--script",
                                                       applier.string(), "--",
                                                       (project / ".zembrook/project-settings-request.json").string()}));
    EXPECT_TRUE(applier.filename().string().starts_with("zembrook-apply-project-settings-"));
    EXPECT_FALSE(fs::exists(applier)) << "the temporary applier stays behind";
    EXPECT_EQ(calls[0].cwd, project.string());
}

TEST(ProjectSettingsRun, AnswersNotAcceptedGiveTheirTexts) {
    Chosen f;
    struct Case {
        std::string behaviour;
        std::string error;
    };
    const Case cases[] = {
        {R"(applier_answer={"ok":false,"code":"bad_value","message":"Nothing was changed."})", "bad_value: Nothing was changed."},
        {R"(applier_answer={"ok":false,"message":"Godot said no."})", "project_settings_failed: Godot said no."},
        {R"(applier_answer={"ok":"true"})", "project_settings_failed: "},
        {"applier_nonce=another-run", "project_settings_answer_invalid: the answer on disk is not this run's."},
        {"applier_answer=not json", "project_settings_answer_invalid: "},
        // After answers of earlier calls: the old answer was cleared.
        {"applier_answer=", "project_settings_unanswered: The engine ran but gave no answer, so project.godot is as it "
                            "was. What it printed:\nfake godot log\n"},
    };
    for (const auto& c : cases) {
        f.godot.behave(c.behaviour + "\n");
        auto answer = f.apply(parsed(R"({"settings":{"a/b":1}})"));
        ASSERT_FALSE(answer) << c.behaviour;
        if (c.error.ends_with(": ") && c.error != "project_settings_failed: ")
            EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
        else
            EXPECT_EQ(answer.error(), c.error) << c.behaviour;
    }
    EXPECT_TRUE(f.godot.leftovers().empty());
}

// A log of only white space shows what the run printed; a long log only
// its last 4,096 bytes, from a character boundary.
TEST(ProjectSettingsRun, PrintedTailPrefersTheLog) {
    test::TempDir project("zembrook-tail");
    auto root = open_project_root(project.path().string()).value();
    EXPECT_EQ(project_settings_printed_tail(root, "printed"), "printed");
    test::write_file(project.path() / ".zembrook/project-settings.log", " \n\t");
    EXPECT_EQ(project_settings_printed_tail(root, "printed"), "printed");
    std::string log = std::string(10000, 'a') + "\xc3\xa9" + std::string(4095, 'b');
    test::write_file(project.path() / ".zembrook/project-settings.log", log);
    EXPECT_EQ(project_settings_printed_tail(root, "printed"), std::string(4095, 'b'));
}

TEST(ProjectSettingsRun, HangingEnginesCancelsAndLateAnswers) {
    Chosen f;
    // Each attempt's limit stretches with the machine's load: a loaded
    // machine must not turn an answer into a time-out, nor starve the stand-in
    // before it prints.
    ProjectSettingsLimits quick;
    quick.attempt = test::scaled(std::chrono::milliseconds(400));
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(quick.attempt).count();

    // No answer and no end: two attempts, each stopped, nothing left.
    f.godot.behave("applier_answer=\nscript.hang=1\n");
    auto hung = f.apply(parsed(R"({"settings":{"a/b":1}})"), {}, quick);
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error(), "project_settings_timeout: The engine did not finish writing the change in " +
                                std::to_string(whole_seconds) +
                                " s, 2 times, and "
                                "was stopped each time. project.godot is either as it was or fully changed; read it back "
                            "with zembrook_project_settings. What the engine printed before it was stopped:\n"
                            "fake godot log\n");
    EXPECT_EQ(f.script_calls().size(), 2u);
    EXPECT_TRUE(f.godot.leftovers().empty());

    // An answer, then no end: the answer counts, no second attempt.
    f.godot.behave("script.hang=1\n");
    ProjectSettingsLimits answering = quick;
    answering.attempt = test::scaled(std::chrono::milliseconds(3000));
    auto late = f.apply(parsed(R"({"settings":{"a/b":1}})"), {}, answering);
    ASSERT_TRUE(late) << late.error();
    EXPECT_EQ(late->dump(), R"({"changed":[]})");
    EXPECT_EQ(f.script_calls().size(), 3u);

    // A stopped turn.
    f.godot.behave("applier_answer=\nscript.hang=1\n");
    auto cancelled = f.apply(parsed(R"({"settings":{"a/b":1}})"), [] { return true; }, quick);
    EXPECT_EQ(cancelled.error(),
              "project_settings_cancelled: The turn was stopped while the change was being written. project.godot is "
              "either as it was or fully changed; read it back with zembrook_project_settings.");
    EXPECT_TRUE(f.godot.leftovers().empty());
}

TEST(ProjectSettingsRun, InputActionsAreCheckedThenApplied) {
    Chosen f;
    auto blank = edit_project_input_actions(f.runtime(), f.root(), parsed(R"({"name":"  "})"), {});
    EXPECT_EQ(blank.error(), "bad_request: Pass name, such as \"jump\".");
    EXPECT_TRUE(f.script_calls().empty());

    f.godot.behave(R"(applier_answer={"ok":true,"action":"jump","events":["Space"],"deadzone":0.2,"replaced":false,"changed":["input/jump"]})" "\n");
    auto set = edit_project_input_actions(f.runtime(), f.root(),
                                          parsed(R"({"name":"jump","events":["Space"],"other":1})"), {});
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->dump(), R"({"action":"jump","changed":["input/jump"],"deadzone":0.2,"events":["Space"],"replaced":false})");
    EXPECT_EQ(f.request_file().find("inputAction")->dump(), R"({"events":["Space"],"name":"jump"})");
    EXPECT_EQ(f.request_file().find("settings"), nullptr);

    // The program's own autoloads are listed for the ownership check.
    auto owned = list_owned_project_settings();
    ASSERT_EQ(owned.size(), 10u);
    EXPECT_EQ(owned.front().first, "autoload/StageGround");
    EXPECT_EQ(owned.back().second, "an autoload the app puts back on every Play");
}

// An opening editor holds a change to its own project only, until the
// opening is over, the turn is stopped or the wait's limit passes.
TEST(ProjectSettingsRun, AnOpeningEditorHoldsOnlyItsOwnProject) {
    test::TempDir a("zembrook-opening"), b("zembrook-other");
    editor::mark_editor_opening(a.path());
    EXPECT_LT(editor::wait_while_editor_opening(b.path(), std::chrono::minutes(5), {}), std::chrono::minutes(5));
    EXPECT_LT(editor::wait_while_editor_opening(a.path(), std::chrono::minutes(5), [] { return true; }),
              std::chrono::minutes(5));
    EXPECT_GE(editor::wait_while_editor_opening(a.path(), std::chrono::milliseconds(200), {}),
              std::chrono::milliseconds(200));
    std::thread clearing([] { editor::clear_editor_opening(); });
    EXPECT_LT(editor::wait_while_editor_opening(a.path(), std::chrono::minutes(5), {}), std::chrono::minutes(5));
    clearing.join();
}

}  // namespace
}  // namespace zembrook::engines
