#include "chats/first_message_files.hpp"

#include "base/utf8.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kReferences = "references";

bool name_taken(std::string_view error) { return error.find("(os error 17)") != std::string_view::npos; }

}  // namespace

std::string first_message_file_name(std::string_view display_name) {
    std::string out;
    for (std::size_t at = 0; at < display_name.size();) {
        std::size_t start = at;
        char32_t c = next_char(display_name, at);
        bool replaced = c < 32 || (c >= 127 && c <= 159) || c == '"' || c == '*' || c == '/' || c == ':' ||
                        c == '<' || c == '>' || c == '?' || c == '\\' || c == '|';
        if (replaced) out += '_';
        else if (c == kReplacementChar) append_char(out, c);
        else out.append(display_name.substr(start, at - start));
    }
    std::string trimmed(trim_whitespace(out));
    return trimmed.empty() ? "file" : trimmed;
}

Result<std::vector<std::string>> write_first_message_files(const ProjectRootHandle& root,
                                                           const std::vector<FirstMessageFile>& files) {
    TRY_STATUS(create_rooted_directories(root, kReferences));
    std::vector<std::string> written;
    for (const auto& file : files) {
        std::string name = first_message_file_name(file.display_name);
        std::size_t dot = name.rfind('.');
        bool has_extension = dot != std::string::npos && dot != 0;
        std::string stem = has_extension ? name.substr(0, dot) : name;
        std::string extension = has_extension ? name.substr(dot) : "";
        bool placed = false;
        for (int number = 1; number <= kMostFirstMessageNameNumber && !placed; ++number) {
            std::string candidate = number == 1 ? name : stem + " (" + std::to_string(number) + ")" + extension;
            auto wrote = write_rooted_file_atomic(root, std::string(kReferences) + "/" + candidate, file.bytes,
                                                  AtomicWriteMode::NoReplace);
            if (wrote) {
                written.push_back("res://references/" + candidate);
                placed = true;
            } else if (!name_taken(wrote.error())) {
                return fail(wrote.error());
            }
        }
        if (!placed) return fail("first_message_files_name_exhausted");
    }
    TRY_STATUS(sync_rooted_directory(root));
    return written;
}

}  // namespace zembrook
