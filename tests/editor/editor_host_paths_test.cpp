#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_host_paths.hpp"

namespace zembrook {
namespace {

struct TextCase { std::string_view text, expected; };

TEST(EditorHostPaths, SubstitutesKnownFoldersAtSegmentEnds) {
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"/opt/Godot", "<engine>"},
        {"/home/ann/.local/share/com.zembrook.desktop", "<support>"},
    };
    const TextCase cases[] = {
        {"crash in /opt/godot/bin/godot", "crash in <engine>/bin/godot"},
        {"crash in /OPT/GODOT", "crash in <engine>"},
        {"not /opt/godot2/bin", "not /opt/godot2/bin"},
        {"log /home/ann/.local/share/com.zembrook.desktop/a.log:", "log <support>/a.log:"},
    };
    for (const auto& c : cases) EXPECT_EQ(substitute_known_folders(c.text, folders), c.expected) << c.text;
}

TEST(EditorHostPaths, RedactsPathWordsButKeepsPlaceholders) {
    const TextCase cases[] = {
        {"at /home/ann/x.gd:3, then", "at [path], then"},
        {"(<engine>/core/a.cpp:12)", "(<engine>/core/a.cpp:12)"},
        {"<support>/logs/x", "<support>/logs/x"},
        {"see ~/games/x and a/b", "see [path] and a/b"},
        {"'C:\\Games\\x.exe'.", "'[path]'."},
        {"file:///tmp/x", "[path]"},
        {"plain  words\tstay", "plain  words\tstay"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_path_words(c.text), c.expected) << c.text;
}

TEST(PanicSummary, KeepsTheGistAndWithholdsPaths) {
    const std::vector<FolderSubstitution> folders = {
        {"/home/ann/.local/share/com.zembrook.desktop", "<support>"},
        {"/opt/Godot", "<engine>"},
    };
    struct Case { std::string log; std::optional<std::string> summary; };
    const Case cases[] = {
        {"", std::nullopt},
        {"thread 'main' panicked at /home/ann/src/engine/run.rs:12:5:\nboom  now",
         "thread 'main' panicked at run.rs:12:5: boom now"},
        {"[panic C:\\build\\src\\main.rs:3] crashed", "[panic main.rs:3] crashed"},
        {"engine at /OPT/godot ended", "engine at <engine> ended"},
        {"engine at /opt/godot2/bin ended", "engine at [path] ended"},
        {"data in /home/ann/.local/share/com.zembrook.desktop/logs", "data in <support>[path]"},
        {"mail ann@example.com with sk-abcdefghijklmnopqrs", "mail [email] with [token]"},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_panic_summary(c.log, folders), c.summary) << c.log;
}

TEST(PanicSummary, IsAtMost200Characters) {
    std::string log(500, 'x');
    for (std::size_t i = 10; i < log.size(); i += 11) log[i] = ' ';
    auto summary = extract_panic_summary(log, {});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->size(), 200u);
    EXPECT_EQ(*summary, log.substr(0, 200));
}

}  // namespace
}  // namespace zembrook
