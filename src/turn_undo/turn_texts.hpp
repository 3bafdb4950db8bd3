#pragma once
// The turn-undo store as its readers see it: one folder per chat under
// "turn-undo" in the data folder, a turn file per recorded turn in its
// "turns" folder, and the kept copies of file contents in "blobs", named by
// their SHA-256. Only reading is built: nothing in this build records turns
// yet, so a chat has no store folder and every read answers that the turn
// was not recorded.
//
// Every read goes through the project file layer below the data folder: no
// link is followed, only regular files are read, and each read is capped
// (turn files at 16 MiB, texts at 1 MiB).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "codec/turn_answers.hpp"

namespace zembrook {

inline constexpr std::string_view kTurnUndoSchema = "zembrook.turnUndo.v1";
inline constexpr std::uint64_t kTurnFileLimit = 16 * 1024 * 1024;
inline constexpr std::uint64_t kTurnTextLimit = 1048576;

// The first 32 lower-case hexadecimal digits of the text's SHA-256: the
// name of a chat's store folder and of a turn's file.
std::string turn_undo_key(std::string_view text);

// "turn-undo/<key of the chat>", relative to the data folder.
std::string turn_undo_store_relative(std::string_view chat_id);
// "turn-undo/<key of the chat>/turns/<key of the turn>.json".
std::string turn_changes_relative(std::string_view chat_id, std::string_view turn);

// What one turn changed, as its turn file records it.
struct TurnChanges {
    std::string schema;
    std::string turn;
    std::int64_t taken_at_unix_ms = 0;
    std::vector<codec::Change> changes;
};

// The turn file of that chat and turn; none when it is missing, unreadable,
// not such a record, or of another schema.
std::optional<TurnChanges> read_turn_changes(const std::filesystem::path& data_folder, std::string_view chat_id,
                                             std::string_view turn);

// The texts of a change's two versions; `unreadable` says why they cannot be
// shown ("notKept", "tooLarge", "binary"), and then both texts are none.
struct TurnFileTexts {
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::optional<std::string> unreadable;
};

// Loads the before version, then the after one; a version that is none has
// no text. A version is "notKept" when it was not kept, "tooLarge" above
// 1 MiB, "notKept" when its copy cannot be read, "binary" when the bytes hold
// a zero byte or are not UTF-8. The first side with a reason decides.
TurnFileTexts load_turn_texts(const std::filesystem::path& data_folder, std::string_view chat_id,
                              const std::optional<codec::FileVersion>& before,
                              const std::optional<codec::FileVersion>& after);

// The two versions of `path` (compared byte for byte) in that turn. Errors:
// "turn_files_not_recorded" (no readable turn file), "turn_file_not_changed".
Result<TurnFileTexts> read_turn_file_versions(const std::filesystem::path& data_folder, std::string_view chat_id,
                                              std::string_view turn, std::string_view path);

}  // namespace zembrook
