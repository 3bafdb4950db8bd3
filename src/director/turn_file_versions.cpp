#include "director/turn_file_versions.hpp"

#include "base/utf8.hpp"

namespace zembrook {

Result<codec::TurnFileVersionsAnswer> write_turn_file_versions(TurnFileTexts texts) {
    for (const auto* text : {&texts.before, &texts.after})
        if (*text && !is_valid_utf8(**text)) return fail("turn_file_versions_failed:a version is not UTF-8");
    codec::TurnFileVersionsAnswer answer{std::move(texts.before), std::move(texts.after), {}};
    if (texts.unreadable) answer.unreadable.push_back(std::move(*texts.unreadable));
    return answer;
}

Result<codec::TurnFileVersionsAnswer> turn_file_versions_answer(const std::filesystem::path& data_folder,
                                                                std::string_view chat_id, std::string_view turn,
                                                                std::string_view path) {
    return write_turn_file_versions(TRY(read_turn_file_versions(data_folder, chat_id, turn, path)));
}

}  // namespace zembrook
