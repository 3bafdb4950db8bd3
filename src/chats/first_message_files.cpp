#include "chats/first_message_files.hpp"

#include "attachments/attachment_reader.hpp"
#include "base/utf8.hpp"
#include "chats/chat_store.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/rooted_path.hpp"
#include "state/local_db.hpp"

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

Result<std::vector<std::string>> copy_first_message_files_body(const std::filesystem::path& db_path,
                                                               std::string_view chat_id,
                                                               const std::vector<std::filesystem::path>& paths) {
    auto checked = TRY(attachments::read_attachment_files(paths));
    auto db = TRY(open_local_state_db(db_path));
    auto chat = TRY(load_checked_chat(db, chat_id));
    if (!chat) return fail("first_message_files_chat_missing");
    auto identity = TRY(parse_file_identity_key(chat->folder_filesystem_identity));
    if (!std::holds_alternative<UnixFileIdentity>(identity)) return fail("project_root_identity_platform_mismatch");
    auto root = TRY(open_project_root_checked(chat->folder_path, identity));
    TRY_STATUS(check_project_root_binding(root));
    std::vector<FirstMessageFile> files;
    files.reserve(checked.size());
    for (auto& file : checked) files.push_back({std::move(file.display_name), std::move(file.content)});
    return write_first_message_files(root, files);
}

}  // namespace zembrook
