// Deep links: every route on its own and together, the held slots taken
// once, the refusals of the routes' checks, and the links' parsers.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "editor/next_session_link.hpp"
#include "ipc/event_bus.hpp"
#include "lifecycle/deep_links.hpp"
#include "lifecycle/main_window.hpp"
#include "play_packs/play_pack_links.hpp"
#include "projects/template_source.hpp"
#include "support/test_host.hpp"
#include "telemetry/desktop_events.hpp"
#include "support/wait.hpp"

namespace zembrook::lifecycle {
namespace {

using namespace std::chrono_literals;

class CountingWindow final : public MainWindow {
public:
    bool exists() override { return true; }
    bool visible() override { return true; }
    void bring_forward() override { ++raised; }
    void bring_forward_plainly() override { ++plainly; }
    void request_exit(int) override {}
    bool minimize() override { return true; }
    std::optional<std::string> title() override { return std::nullopt; }
    void set_title(std::string_view) override {}
    void ask(Question, std::function<void(std::optional<std::size_t>)>) override {}
    int raised = 0, plainly = 0;
};

struct HeardEvents {
    HeardEvents() {
        id = ipc::event_bus().add_sink([this](std::string_view name, std::string_view payload) {
            std::lock_guard lock(mutex);
            names.emplace_back(std::string(name) + " " + std::string(payload));
        });
    }
    ~HeardEvents() { ipc::event_bus().remove_sink(id); }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(names, {});
    }
    std::mutex mutex;
    std::vector<std::string> names;
    ipc::EventBus::SinkId id;
};

void empty_slots() {
    (void)take_browser_handoff_link();
    (void)take_research_link();
    (void)take_open_project_link();
}

const std::string k32(32, 'r');

struct SlotCase {
    std::string link;
    std::optional<std::string> handoff, research, src, creator;
    std::vector<std::string> events;
};

TEST(DeepLinks, HoldsWhatThePageTakesAndTellsThePage) {
    const SlotCase cases[] = {
        {"zembrook://browser/abc-1?x#y", "abc-1", {}, {}, {}, {"desktop:browser_handoff_link {}"}},
        {"  zembrook://research/" + k32 + "?more=1  ", {}, k32, {}, {}, {"desktop:research_link {}"}},
        {"zembrook://research/" + std::string(31, 'r'), {}, {}, {}, {}, {}},
        {"zembrook://research/" + std::string(20, 'a') + "." + std::string(19, 'b'), {}, {}, {}, {}, {}},
        {"zembrook://open-project?src=template%3Astarter&src=template:other&c=%20AB-12%20", {}, {},
         "template:starter", "ab-12", {"desktop:open_project_link {}"}},
        {"zembrook://open-project?c=x&src=https%3A%2F%2Fgithub.com%2Fo%2Fr.git", {}, {}, "https://github.com/o/r", {},
         {"desktop:open_project_link {}"}},
        // A source that is refused holds nothing; a bad creator code is dropped.
        {"zembrook://open-project?src=file%3A%2F%2F%2Fetc%2Fpasswd", {}, {}, {}, {}, {}},
        {"zembrook://open-project?src=template:a&c=no_underscores", {}, {}, "template:a", {},
         {"desktop:open_project_link {}"}},
        // Malformed and overlong links are ignored.
        {"zembrook://open-project?src=template:a b", {}, {}, {}, {}, {}},
        {"zembrook:open-project?src=template:a", {}, {}, {}, {}, {}},
        {"zembrook://browser/" + std::string(kMaxDeepLinkBytes, 'a'), {}, {}, {}, {}, {}},
        {"zembrook://research/" + k32 + "?" + std::string(kMaxDeepLinkBytes, 'q'), {}, {}, {}, {}, {}},
        {"https://example.com/", {}, {}, {}, {}, {}},
    };
    ipc::testing::TestApp app;
    CountingWindow window;
    HeardEvents heard;
    for (const auto& c : cases) {
        empty_slots();
        window.plainly = 0;
        handle_deep_link(app, &window, c.link);
        std::string label = c.link.substr(0, 120);
        EXPECT_EQ(take_browser_handoff_link(), c.handoff) << label;
        EXPECT_EQ(take_research_link(), c.research) << label;
        auto project = take_open_project_link();
        EXPECT_EQ(project ? std::optional(project->src) : std::nullopt, c.src) << label;
        EXPECT_EQ(project ? project->creator : std::nullopt, c.creator) << label;
        EXPECT_EQ(heard.take(), c.events) << label;
        EXPECT_EQ(window.plainly, static_cast<int>(c.events.size())) << label;
        EXPECT_EQ(window.raised, 0) << label;
    }
}

TEST(DeepLinks, ASlotKeepsOnlyTheNewestAndIsTakenOnce) {
    ipc::testing::TestApp app;
    empty_slots();
    handle_deep_link(app, nullptr, "zembrook://browser/first");
    handle_deep_link(app, nullptr, "zembrook://browser/second");
    EXPECT_EQ(take_browser_handoff_link(), "second");
    EXPECT_EQ(take_browser_handoff_link(), std::nullopt);
}

TEST(DeepLinks, ANextSessionStepWaitsInTheComposerAndIsNeverSent) {
    test::TempDir data;
    ipc::testing::TestState state(data.path());
    ipc::testing::TestApp app;
    app.manage(&state);
    // The last chat and step win; the step is trimmed.
    handle_deep_link(app, nullptr, "zembrook://session?chat=1&chat=2&step=%20hello%20");
    std::optional<std::string> draft;
    ASSERT_TRUE(test::wait_until([&] { return (draft = editor::take_pending_composer_draft("2")).has_value(); }, 10s));
    EXPECT_EQ(*draft, "hello");
    EXPECT_EQ(editor::take_pending_composer_draft("1"), std::nullopt);

    // The step is cut to 500 characters; an invalid chat id or no chat does nothing.
    handle_deep_link(app, nullptr, "zembrook://session?chat=c3&step=" + std::string(600, 'x'));
    ASSERT_TRUE(test::wait_until([&] { return (draft = editor::take_pending_composer_draft("c3")).has_value(); }, 10s));
    EXPECT_EQ(draft->size(), 500u);
    handle_deep_link(app, nullptr, "zembrook://session?chat=a%2Fb&step=x");
    handle_deep_link(app, nullptr, "zembrook://session?step=x");
    handle_deep_link(app, nullptr, "zembrook://session?chat=last&step=y");
    ASSERT_TRUE(test::wait_until([&] { return (draft = editor::take_pending_composer_draft("last")).has_value(); }, 10s));
    EXPECT_EQ(editor::take_pending_composer_draft("a/b"), std::nullopt);
    flush_product_events_at_exit(state.local_db_path());
}

TEST(DeepLinkParsers, PlayPacksPlaytestsAndHandOffs) {
    using play_packs::parse_play_pack_link;
    using play_packs::parse_playtest_link;
    EXPECT_EQ(parse_play_pack_link(" zembrook://play/pack-1 "), "pack-1");
    EXPECT_EQ(parse_play_pack_link("https://zembrook.com/play/pack_2"), "pack_2");
    EXPECT_EQ(parse_play_pack_link("https://zembrook.com/play/pack_2/more"), std::nullopt);
    EXPECT_EQ(parse_play_pack_link("zembrook://play/../x"), std::nullopt);
    EXPECT_EQ(parse_play_pack_link("zembrook://play/"), std::nullopt);
    auto playtest = parse_playtest_link("zembrook://playtests/p1?from=email");
    ASSERT_TRUE(playtest);
    EXPECT_EQ(playtest->pack_id, "p1");
    EXPECT_EQ(playtest->from, "email");
    EXPECT_EQ(parse_playtest_link("zembrook://playtests/p1")->from, std::nullopt);
    EXPECT_EQ(parse_playtest_link("zembrook://playtests/p%2F1"), std::nullopt);
    EXPECT_EQ(parse_browser_handoff_link("zembrook://browser/"), std::nullopt);
    EXPECT_EQ(parse_browser_handoff_link("zembrook://browser/a%20b"), std::nullopt);
}

TEST(TemplateSource, NormalisesOrRefuses) {
    struct Case { std::string source; std::optional<std::string> normalised; };
    const Case cases[] = {
        {" template:starter-2d ", "template:starter-2d"},
        {"template:", std::nullopt},
        {"template:../x", std::nullopt},
        {"https://github.com/owner/repo", "https://github.com/owner/repo"},
        {"https://github.com/owner/repo.git/", "https://github.com/owner/repo"},
        {"https://github.com/owner/repo?tab=1", std::nullopt},
        {"https://example.com/games/a.zip", "https://example.com/games/a.zip"},
        {"https://example.com/games/a.zip?sig=1", "https://example.com/games/a.zip?sig=1"},
        {"https://example.com/My%20Game.ZIP", "https://example.com/My%20Game.ZIP"},
        {"http://example.com/a.zip", std::nullopt},
        {"https://user@example.com/a.zip", std::nullopt},
        {"https://example.com:8443/a.zip", std::nullopt},
        {"https://example.com/a b.zip", std::nullopt},
        {"https://example.com/page", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://example.com/" + std::string(2048, 'a') + ".zip", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(projects::parse_template_source(c.source), c.normalised) << c.source;
}

}  // namespace
}  // namespace zembrook::lifecycle
