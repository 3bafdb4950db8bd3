#include "codec/turn_answers.hpp"

#include <fmt/format.h>

namespace zembrook::codec {

namespace {
constexpr std::size_t kShownProblems = 20;
}

std::vector<std::string> format_problem_lines(const std::vector<Json>& problems) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < problems.size() && i < kShownProblems; ++i) {
        const Json& problem = problems[i];
        const Json* file = problem.find("file");
        const Json* message = problem.find("message");
        const Json* line = problem.find("line");
        std::string file_text = file && file->is_string() ? *file->as_string() : "?";
        std::string message_text = message && message->is_string() ? *message->as_string() : "";
        // Only a whole number of at least 1 written without a fraction.
        auto number = line ? line->as_u64() : std::nullopt;
        if (number && *number >= 1) lines.push_back(fmt::format("{}:{}: {}", file_text, *number, message_text));
        else lines.push_back(fmt::format("{}: {}", file_text, message_text));
    }
    if (problems.size() > kShownProblems) lines.push_back(fmt::format("and {} more.", problems.size() - kShownProblems));
    return lines;
}

std::vector<std::string> collect_problem_files(const std::vector<Json>& problems) {
    std::vector<std::string> files;
    for (const auto& problem : problems) {
        const Json* file = problem.find("file");
        if (file && file->is_string()) files.push_back(*file->as_string());
    }
    return files;
}

}  // namespace zembrook::codec

// The codecs of the records turn_answers.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(DirectorProcessProof);
ZEMBROOK_RECORD_CODEC(DirectorTurnAnswer);
ZEMBROOK_RECORD_CODEC(LineCount);
ZEMBROOK_RECORD_CODEC(FileVersion);
ZEMBROOK_RECORD_CODEC(Change);
ZEMBROOK_RECORD_CODEC(ReplyUndoAnswer);
ZEMBROOK_RECORD_CODEC(TurnRevertAnswer);
ZEMBROOK_RECORD_CODEC(FileRevertAnswer);
ZEMBROOK_RECORD_CODEC(TurnFileVersionsAnswer);
ZEMBROOK_RECORD_CODEC(EditorCloseAnswer);
ZEMBROOK_RECORD_CODEC(AgentAttemptRecord);
}  // namespace zembrook::codec
