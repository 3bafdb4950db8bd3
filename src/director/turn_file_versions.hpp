#pragma once
// The answer of `turn_file_versions`: the texts of one file before and after
// a turn, as the turn-undo store kept them.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "codec/turn_answers.hpp"
#include "turn_undo/turn_texts.hpp"

namespace zembrook {

// The store's texts as the answer record; "unreadable" holds the one reason
// when the texts cannot be shown. A text that is not UTF-8 cannot be written
// as JSON: "turn_file_versions_failed:" and why.
Result<codec::TurnFileVersionsAnswer> write_turn_file_versions(TurnFileTexts texts);

// Reads the versions (read_turn_file_versions; its errors as they are) and
// writes them.
Result<codec::TurnFileVersionsAnswer> turn_file_versions_answer(const std::filesystem::path& data_folder,
                                                                std::string_view chat_id, std::string_view turn,
                                                                std::string_view path);

}  // namespace zembrook
