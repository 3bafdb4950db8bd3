// The turn-undo store's readers over real folders: the turn file of a turn,
// the two texts of a change, and why a version cannot be shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/hashing.hpp"
#include "codec/record.hpp"
#include "support/temp_dir.hpp"
#include "turn_undo/turn_texts.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

struct Store {
    test::TempDir data{"zembrook-turn-undo"};
    std::string chat = "chat-1";
    fs::path folder = data.path() / "turn-undo" / turn_undo_key(chat);

    // A kept copy of `bytes`, and its entry.
    codec::FileVersion keep(const std::string& bytes) {
        auto digest = sha256_hex(bytes);
        test::write_file(folder / "blobs" / digest, bytes);
        return {digest, bytes.size(), 1, true};
    }
    void write_turn(const std::string& turn, const std::vector<codec::Change>& changes,
                    std::string schema = std::string(kTurnUndoSchema)) {
        std::string text = R"({"schema":")" + schema + R"(","turn":")" + turn +
                           R"(","takenAtUnixMs":1700000000000,"changes":[)";
        for (std::size_t i = 0; i < changes.size(); ++i) text += (i ? "," : "") + codec::write(changes[i]);
        test::write_file(folder / "turns" / (turn_undo_key(turn) + ".json"), text + "]}");
    }
    Result<TurnFileTexts> versions(const std::string& turn, const std::string& path) {
        return read_turn_file_versions(data.path(), chat, turn, path);
    }
};

std::string describe(const Result<TurnFileTexts>& r) {
    if (!r) return "error " + r.error();
    auto side = [](const std::optional<std::string>& t) { return t ? "\"" + *t + "\"" : std::string("null"); };
    return side(r->before) + " " + side(r->after) + (r->unreadable ? " " + *r->unreadable : "");
}

TEST(TurnTexts, KeysAreTheFirst32HexDigitsOfTheSha256) {
    EXPECT_EQ(turn_undo_key("abc"), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_EQ(turn_changes_relative("abc", "abc"),
              "turn-undo/ba7816bf8f01cfea414140de5dae2223/turns/ba7816bf8f01cfea414140de5dae2223.json");
}

TEST(TurnTexts, TheVersionsOfAChangedFile) {
    Store store;
    auto old_text = store.keep("extends Node\n");
    auto new_text = store.keep("extends Node2D\n");
    codec::FileVersion not_kept{std::string(64, 'c'), 10, 1, false};
    codec::FileVersion large{std::string(64, 'd'), kTurnTextLimit + 1, 1, true};
    auto binary = store.keep(std::string("PNG\0data", 8));
    auto exactly_limit = store.keep(std::string(kTurnTextLimit, 'x'));
    codec::FileVersion missing{std::string(64, 'e'), 3, 1, true};
    codec::FileVersion not_a_digest{"../../../escape", 3, 1, true};
    store.write_turn("turn-1", {
                                   {"main.gd", old_text, new_text, codec::LineCount{1, 1}, {}, {}},
                                   {"new.gd", std::nullopt, new_text, std::nullopt, {}, {}},
                                   {"gone.gd", old_text, std::nullopt, std::nullopt, {}, {}},
                                   {"before_not_kept.gd", not_kept, binary, std::nullopt, {}, {}},
                                   {"large.gd", old_text, large, std::nullopt, {}, {}},
                                   {"icon.png", std::nullopt, binary, std::nullopt, {}, {}},
                                   {"limit.txt", std::nullopt, exactly_limit, std::nullopt, {}, {}},
                                   {"lost.gd", missing, new_text, std::nullopt, {}, {}},
                                   {"odd.gd", not_a_digest, new_text, std::nullopt, {}, {}},
                               });
    const std::pair<const char*, std::string> cases[] = {
        {"main.gd", "\"extends Node\n\" \"extends Node2D\n\""},
        {"new.gd", "null \"extends Node2D\n\""},
        {"gone.gd", "\"extends Node\n\" null"},
        {"before_not_kept.gd", "null null notKept"},  // the before side decides first
        {"large.gd", "null null tooLarge"},
        {"icon.png", "null null binary"},
        {"lost.gd", "null null notKept"},
        {"odd.gd", "null null notKept"},
        {"Main.gd", "error turn_file_not_changed"},
        {"main.gd ", "error turn_file_not_changed"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(describe(store.versions("turn-1", path)), expected) << path;
    auto limit = store.versions("turn-1", "limit.txt");
    ASSERT_TRUE(limit && limit->after);
    EXPECT_EQ(limit->after->size(), kTurnTextLimit);
}

TEST(TurnTexts, ATurnWithoutAReadableTurnFileWasNotRecorded) {
    Store store;
    EXPECT_EQ(describe(store.versions("turn-1", "main.gd")), "error turn_files_not_recorded");
    store.write_turn("turn-1", {{"main.gd", std::nullopt, std::nullopt, std::nullopt, {}, {}}}, "zembrook.turnUndo.v2");
    EXPECT_EQ(describe(store.versions("turn-1", "main.gd")), "error turn_files_not_recorded");
    test::write_file(store.folder / "turns" / (turn_undo_key("turn-2") + ".json"), "{\"schema\":");
    EXPECT_EQ(describe(store.versions("turn-2", "main.gd")), "error turn_files_not_recorded");
    // A link in place of the turn file is not followed.
    store.write_turn("turn-3", {{"main.gd", std::nullopt, std::nullopt, std::nullopt, {}, {}}});
    fs::path real = store.folder / "turns" / (turn_undo_key("turn-3") + ".json");
    fs::path linked = store.folder / "turns" / (turn_undo_key("turn-4") + ".json");
    fs::create_symlink(real, linked);
    EXPECT_EQ(describe(store.versions("turn-3", "main.gd")), "null null");
    EXPECT_EQ(describe(store.versions("turn-4", "main.gd")), "error turn_files_not_recorded");
}

}  // namespace
}  // namespace zembrook
