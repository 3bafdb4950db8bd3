#include "projects/zip_link.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/own_files.hpp"
#include "base/paths.hpp"
#include "base/text_tokens.hpp"
#include "base/utf8.hpp"
#include "compat/project_walks.hpp"
#include "engines/project_zip.hpp"
#include "ipc/app_state.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rename_move.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/rooted_path.hpp"
#include "path_policy/tree_removal.hpp"
#include "projects/archive_download.hpp"
#include "projects/project_name.hpp"
#include "projects/template_download_progress.hpp"
#include "projects/template_source.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "storage/user_dirs.hpp"

namespace zembrook::projects {
namespace {

constexpr std::string_view kNameInvalid = "creator_zip_name_invalid: This .zip's name can't name a folder.";

// GitHub's web pages answer under both names; its archive links carry the
// repository's name where the file name is only the branch or tag.
bool is_github_web_host(std::string_view host) {
    const std::string lowered = ascii_lower(host);
    return lowered == "github.com" || lowered == "www.github.com";
}

bool is_repository_name(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.find_first_not_of('.') == std::string_view::npos) return false;
    for (char c : name) {
        const bool allowed = is_ascii_letter(static_cast<unsigned char>(c)) ||
                             is_ascii_digit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    if (path.starts_with('/')) path.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            segments.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

std::optional<std::string> name_from_file_segment(std::string_view segment) {
    auto decoded = percent_decode_strict(segment);
    if (!decoded || !is_valid_utf8(*decoded)) return std::nullopt;
    if (decoded->size() < 4 || ascii_lower(std::string_view(*decoded).substr(decoded->size() - 4)) != ".zip")
        return std::nullopt;
    return std::string(trim_whitespace(std::string_view(*decoded).substr(0, decoded->size() - 4)));
}

bool is_operation_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool name_exists(const std::filesystem::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The operation ids of the works running now. The id names the archive's
// file and the cancel request, so two works under one id would delete and
// stop each other's; the second is refused instead.
class RunningOperation {
public:
    static std::optional<RunningOperation> claim(const std::string& id) {
        std::lock_guard lock(mutex());
        if (!ids().insert(id).second) return std::nullopt;
        return RunningOperation(id);
    }
    RunningOperation(RunningOperation&& other) noexcept : id_(std::exchange(other.id_, std::nullopt)) {}
    RunningOperation(const RunningOperation&) = delete;
    RunningOperation& operator=(const RunningOperation&) = delete;
    RunningOperation& operator=(RunningOperation&&) = delete;
    ~RunningOperation() {
        if (!id_) return;
        std::lock_guard lock(mutex());
        ids().erase(*id_);
    }

private:
    explicit RunningOperation(std::string id) : id_(std::move(id)) {}
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::set<std::string>& ids() {
        static std::set<std::string> running;
        return running;
    }
    std::optional<std::string> id_;
};

// When the work ends, whatever the outcome: the downloaded archive goes (a
// failure to delete it does not change the answer), and a cancel request
// that only stopped the unpacking is spent, so a later work under the same
// id does not stop at once.
struct WorkEnd {
    std::filesystem::path archive;
    std::string operation;
    ~WorkEnd() {
        (void)::unlink(archive.c_str());
        (void)take_cancel(operation);
    }
};

Result<std::filesystem::path> games_folder(const std::filesystem::path& local_db) {
    std::optional<std::string> chosen;
    {
        auto db = TRY(open_local_state_db(local_db));
        chosen = TRY(read_new_games_folder_setting(db));
    }
    std::filesystem::path folder;
    if (chosen)
        folder = *chosen;
    else
        folder = TRY(resolve_documents_games_folder());
    return std::filesystem::path(TRY(create_project_folder(folder.string())));
}

// The folder's name, then "<name> 2" and on; taken or unreadable names are
// passed over. Nothing is reserved: a name taken meanwhile fails the
// unpacking's final rename.
Result<std::string> free_folder_name(const std::filesystem::path& games, std::string_view folder_name) {
    for (int number = 1; number <= kZipLinkFolderNumbers; ++number) {
        std::string name(folder_name);
        if (number > 1) {
            name += ' ';
            name += std::to_string(number);
        }
        if (!name_exists(games / name)) return name;
    }
    return fail("creator_zip_folder_taken: Every folder name up to 99 is taken.");
}

// Whether the held folder holds exactly one entry.
bool holds_one_entry(const ProjectRootHandle& folder) {
    UniqueFd copy(::dup(folder.fd.get()));
    if (!copy) return false;
    DirStream stream = open_dir_stream(std::move(copy));
    if (!stream) return false;
    ::rewinddir(stream.get());
    int count = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (++count > 1) return false;
    }
    return count == 1;
}

void report_not_lifted(std::string_view reason) {
    std::fprintf(stderr, "creators: zip_not_lifted error=%.*s\n", static_cast<int>(reason.size()), reason.data());
}

// A project in the only folder of the target becomes the target: the target
// moves aside, the project takes its name, the emptied folder goes. Any
// failed step puts things back and keeps the nesting.
// Answers whether the project was lifted.
Result<bool> lift_lone_folder(const ProjectRootHandle& games, const std::string& target, const std::string& inner) {
    const std::string aside = fmt::format(".{}.lifting-{}", target, ::getpid());
    if (auto moved = rename_rooted_new(games, target, aside); !moved) {
        report_not_lifted(moved.error());
        return false;
    }
    if (auto lifted = rename_rooted_new(games, aside + "/" + inner, target); !lifted) {
        report_not_lifted(lifted.error());
        if (auto back = rename_rooted_new(games, aside, target); !back)
            return fail(fmt::format(
                "project_zip_unpack_failed: The project was unpacked, but its folder could not be put back ({}). "
                "It is in {}.",
                back.error(), path_to_display_string(std::filesystem::path(games.path) / aside)));
        return false;
    }
    (void)remove_rooted_directory(games, aside);
    return true;
}

// Removes the target and all below it; when it cannot, the error says
// where the game stays.
std::string removing_target(std::string error, const ProjectRootHandle& games, const std::string& target) {
    auto folder = read_rooted_child_identity(games, target);
    if (!folder) return error;
    Status removed = remove_rooted_tree_cancellable(*folder, {});
    if (removed) removed = remove_rooted_directory_checked(games, target, folder->identity);
    if (removed) return error;
    return error + "; the unfinished folder " + path_to_display_string(std::filesystem::path(games.path) / target) +
           " stays: " + removed.error();
}

}  // namespace

Result<std::string> zip_link_game_name(std::string_view address) {
    std::string_view rest = address;
    const auto scheme = rest.find("://");
    if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return fail(std::string(kNameInvalid));
    const std::string_view host = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    const auto segments = path_segments(path);

    std::optional<std::string> name;
    if (is_github_web_host(host) && segments.size() > 2 && segments[2] == "archive") {
        if (is_repository_name(segments[1])) name = std::string(segments[1]);
    } else {
        name = name_from_file_segment(segments.back());
    }
    if (!name) return fail(std::string(kNameInvalid));
    std::string kept(trim_whitespace(first_chars(*name, kZipLinkNameChars)));
    if (kept.empty()) return fail(std::string(kNameInvalid));
    return kept;
}

Result<std::string> open_game_from_zip_address(ipc::AppHandle& app, const ZipLinkPlaces& places,
                                               const ZipLinkJob& job) {
    const auto running = RunningOperation::claim(job.operation);
    if (!running) return fail("creator_zip_operation_invalid");
    auto downloads = download_folder(places.data_folder, kCreatorDownloadsFolder);
    if (!downloads) return fail("creator_zip_download_failed: " + std::string(own_file_error_reason(downloads.error())));

    const WorkEnd work{*downloads / (job.operation + ".zip"), job.operation};
    const std::filesystem::path& archive = work.archive;
    // The download makes its file new; one left by a work that never ended
    // (the program was killed) would refuse it.
    (void)::unlink(archive.c_str());
    TRY(download_archive(app, DownloadJob{job.operation, job.address, archive, kSharedGameDownloadLimit, true}));
    if (take_cancel(job.operation)) return fail(std::string(kTemplateCancelled));

    if (TRY(engines::list_zip_projects(archive)).empty())
        return fail("creator_zip_no_project: This .zip holds no Godot project.");
    // Refused on what the entries declare, before a byte is written: a small
    // download may claim to unpack to far more.
    const std::uint64_t declared = TRY(engines::zip_declared_bytes(archive));
    if (declared > kZipLinkUnpackLimit)
        return fail("download_too_large: This .zip unpacks to " + download_size_text(declared) +
                    ", more than Zembrook unpacks for a project.");

    const std::filesystem::path games = TRY(games_folder(places.local_db));
    const std::string target_name = TRY(free_folder_name(games, job.folder_name));
    const std::filesystem::path target = games / target_name;

    emit_template_progress(app, TemplateDownloadProgress{job.operation, TemplateDownloadStep::unpack, 0, std::nullopt});
    TRY_STATUS(engines::unpack_project_zip_into(archive, target, cancel_stop_check(job.operation)));

    std::filesystem::path project = target;
    auto found = compat::find_godot_projects_under(target.string(), kZipLinkProjectDepth);
    if (found && !found->empty()) project = found->front();

    auto games_root = open_project_root(games.string());
    if (games_root && project.parent_path() == target) {
        bool lone = false;
        {
            auto held = read_rooted_child_identity(*games_root, target_name);
            lone = held && holds_one_entry(*held);
        }
        if (lone && TRY(lift_lone_folder(*games_root, target_name, project.filename().string()))) project = target;
    }

    if (take_cancel(job.operation)) {
        if (games_root) return fail(removing_target(std::string(kTemplateCancelled), *games_root, target_name));
        return fail(std::string(kTemplateCancelled));
    }
    return path_to_display_string(project);
}

Result<std::string> open_game_from_zip_link(ipc::AppHandle& app, std::string_view src, std::string_view operation) {
    auto address = parse_template_source(src);
    if (!address || classify_template_source(*address) != TemplateSourceKind::zip_link)
        return fail("creator_zip_invalid");
    if (!is_operation_id(operation)) return fail("creator_zip_operation_invalid");
    const std::string name = TRY(zip_link_game_name(*address));
    const ProjectName normalized = TRY(normalize_project_name(name));
    AppState* state = app.managed_state();
    if (state == nullptr) return fail("creator_zip_download_failed: The program's data folder isn't ready.");
    return open_game_from_zip_address(app, ZipLinkPlaces{state->data_folder(), state->local_db_path()},
                                      ZipLinkJob{std::move(*address), normalized.folder_name, std::string(operation)});
}

}  // namespace zembrook::projects

// The codecs of the records template_download_progress.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(TemplateDownloadProgress);
}  // namespace zembrook
