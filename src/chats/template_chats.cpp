#include "chats/template_chats.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/server_address.hpp"
#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/text_scrub.hpp"
#include "base/utf8.hpp"
#include "chats/chat_folders.hpp"
#include "codec/json.hpp"
#include "engines/engine_probe_input.hpp"
#include "engines/import_retry.hpp"
#include "ipc/database_jobs.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/tree_removal.hpp"
#include "projects/archive_download.hpp"
#include "projects/project_name.hpp"
#include "projects/template_download_progress.hpp"
#include "projects/template_unpack.hpp"
#include "runtime/resource_tree.hpp"
#include "state/local_db.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using projects::TemplateCreateRequest;

using projects::kTemplateCancelled;
constexpr std::string_view kCorrupt = "template_download_corrupt: The template did not download intact. Try again.";
constexpr std::int64_t kMostReportedMs = 86'399'999;
constexpr std::size_t kImportErrorChars = 300;
constexpr auto kCancelLook = std::chrono::milliseconds(100);

std::string download_failed(std::string_view reason) { return "template_download_failed: " + std::string(reason); }

// ---- the cache's shared state ------------------------------------------------

// Which templates are between the cache check and their archive in place,
// and which cache names a creation still needs (its archive and partial
// file, until the unpacking ends). One lock guards both.
struct CacheUse {
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string, std::less<>> busy_ids;
    std::map<std::string, int, std::less<>> names_in_use;
};

CacheUse& cache_use() {
    static CacheUse use;
    return use;
}

// A creation's hold on its names; released when it goes.
class NamesInUse {
public:
    explicit NamesInUse(std::vector<std::string> names) : names_(std::move(names)) {
        std::lock_guard held(cache_use().lock);
        for (const auto& name : names_) ++cache_use().names_in_use[name];
    }
    ~NamesInUse() {
        std::lock_guard held(cache_use().lock);
        for (const auto& name : names_) {
            auto it = cache_use().names_in_use.find(name);
            if (it != cache_use().names_in_use.end() && --it->second == 0) cache_use().names_in_use.erase(it);
        }
    }
    NamesInUse(const NamesInUse&) = delete;
    NamesInUse& operator=(const NamesInUse&) = delete;

    // Another creation needs the name.
    bool used_by_another(std::string_view name) const {
        std::lock_guard held(cache_use().lock);
        auto it = cache_use().names_in_use.find(name);
        if (it == cache_use().names_in_use.end()) return false;
        const int mine = static_cast<int>(std::count(names_.begin(), names_.end(), name));
        return it->second > mine;
    }

private:
    std::vector<std::string> names_;
};

// The template's turn between the cache check and its archive in place.
class TemplateTurn {
public:
    TemplateTurn() = default;
    TemplateTurn(const TemplateTurn&) = delete;
    TemplateTurn& operator=(const TemplateTurn&) = delete;
    ~TemplateTurn() { leave(); }

    // Waits for an earlier creation of the same template to leave; a cancel
    // asked meanwhile (it is the same id) ends the wait.
    Status enter(const std::string& id) {
        auto& use = cache_use();
        std::unique_lock held(use.lock);
        const auto deadline = std::chrono::steady_clock::now() + kSameTemplateWait;
        while (use.busy_ids.contains(id)) {
            if (projects::is_cancel_requested(id)) return fail(std::string(kTemplateCancelled));
            if (std::chrono::steady_clock::now() >= deadline)
                return fail(download_failed("Another creation of this template is still downloading it."));
            use.changed.wait_for(held, kCancelLook);
        }
        use.busy_ids.insert(id);
        id_ = id;
        entered_ = true;
        return {};
    }
    void leave() {
        if (!entered_) return;
        {
            std::lock_guard held(cache_use().lock);
            cache_use().busy_ids.erase(id_);
        }
        cache_use().changed.notify_all();
        entered_ = false;
        id_.clear();
    }

private:
    // A flag beside the id rather than an optional id, which GCC took for
    // read before it was set.
    bool entered_ = false;
    std::string id_;
};

// ---- the cache folder --------------------------------------------------------

struct CacheFolder {
    fs::path path;
    UniqueFd fd;
};

Result<CacheFolder> open_cache_folder(const fs::path& data_folder) {
    auto path = projects::download_folder(data_folder, projects::kTemplateDownloadsFolder);
    if (!path) return fail(download_failed(own_file_error_reason(path.error())));
    CacheFolder cache{std::move(*path), {}};
    cache.fd = UniqueFd(::open(cache.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!cache.fd) return fail(download_failed(last_os_error()));
    return cache;
}

// A regular file of the cache, opened without following a link or blocking.
Result<UniqueFd> open_cached_file(const CacheFolder& cache, const std::string& name) {
    UniqueFd fd(::openat(cache.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(last_os_error());
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
    if (!S_ISREG(st.st_mode)) return fail(os_error_text(EINVAL));
    return fd;
}

// The cached archive holds exactly the expected bytes. Digests are compared
// as lower-case text, so an upper-case expectation never matches.
bool cached_archive_matches(const CacheFolder& cache, const std::string& name, std::string_view sha256) {
    auto fd = open_cached_file(cache, name);
    if (!fd) return false;
    auto digest = sha256_of_open_file(fd->get());
    return digest && *digest == sha256;
}

// Old versions, damaged archives and partial files of this template go, and
// with them the files of any template whose id begins with this id and "-"
// ("racer" clears "racer-pro-2.zip"), unless another creation needs them.
void clear_template_files(const CacheFolder& cache, const std::string& id, const NamesInUse& mine) {
    auto names = list_directory_names(cache.fd.get());
    if (!names) return;
    const std::string prefix = id + "-";
    for (const auto& name : *names) {
        if (!name.starts_with(prefix) || mine.used_by_another(name)) continue;
        (void)::unlinkat(cache.fd.get(), name.c_str(), 0);
    }
}

// "v1/templates/..." below the service, with nothing that could climb out of
// it or change what is asked for.
std::optional<std::string> archive_url_path(std::string_view archive_path) {
    while (archive_path.starts_with('/')) archive_path.remove_prefix(1);
    if (!archive_path.starts_with("v1/templates/")) return std::nullopt;
    for (char c : archive_path)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#' || c == '\\' || c == '%')
            return std::nullopt;
    std::size_t start = 0;
    while (start <= archive_path.size()) {
        auto end = archive_path.find('/', start);
        auto part = archive_path.substr(start, end == std::string_view::npos ? archive_path.npos : end - start);
        if (part == "." || part == "..") return std::nullopt;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::string(archive_path);
}

std::string trimmed_base(std::string base) {
    while (base.ends_with('/')) base.pop_back();
    return base;
}

// Steps up to the archive in place: reused when intact, else downloaded.
// The names are claimed only once the template's turn came: a creation
// still waiting for it must not shield a stale partial file from the
// clearing of the one ahead.
Status fetch_archive(ipc::AppHandle& app, const TemplateCreateRequest& request, const CacheFolder& cache,
                     const std::string& archive, const std::string& partial, std::optional<NamesInUse>& names) {
    TemplateTurn turn;
    TRY_STATUS(turn.enter(request.id));
    names.emplace(std::vector<std::string>{archive, partial});
    if (!cached_archive_matches(cache, archive, request.sha256)) {
        clear_template_files(cache, request.id, *names);
        const std::string base = trimmed_base(TRY(account_server_base_url()));
        auto path = archive_url_path(request.archive_path);
        if (!path) return fail("template_invalid");
        projects::DownloadJob job{request.id, base + "/" + *path, cache.path / partial, std::nullopt, false};
        const std::string digest = TRY(projects::download_archive(app, job));
        if (digest != request.sha256) {
            (void)::unlinkat(cache.fd.get(), partial.c_str(), 0);
            return fail(std::string(kCorrupt));
        }
        if (::renameat(cache.fd.get(), partial.c_str(), cache.fd.get(), archive.c_str()) != 0)
            return fail(download_failed(last_os_error()));
    }
    if (projects::take_cancel(request.id)) return fail(std::string(kTemplateCancelled));
    return {};
}

// ---- the new folder ----------------------------------------------------------

// The half-made folder goes whole; when it cannot, the error says so.
std::string removing_folder(std::string error, const NumberedProjectFolder& made) {
    Status removed = remove_rooted_tree_cancellable(made.folder, {});
    if (removed) removed = remove_rooted_directory_checked(made.parent, made.folder_name, made.folder.identity);
    if (removed) return error;
    return error + "; the half-made folder " + made.path.string() + " stays: " + removed.error();
}

void note_first_import_failure(int attempt, std::string_view error) {
    // The first 300 characters, not bytes.
    const std::string text(first_chars(utf8_lossy(error), kImportErrorChars));
    std::fprintf(stderr, "template_first_import_failed:%d:%s\n", attempt, text.c_str());
}

// Best effort: the project's engine (else the pinned one) imports it; a
// failure is written to standard error and never fails the creation.
void first_import(const fs::path& folder, const FilesystemIdentity& identity) {
    auto root = open_project_root_checked(folder.string(), identity);
    if (!root) {
        note_first_import_failure(1, root.error());
        root = open_project_root_checked(folder.string(), identity);
        if (!root) {
            note_first_import_failure(2, root.error());
            return;
        }
    }
    const auto resources = engines::recorded_engine_work_folders().runtime.value_or(fs::path());
    (void)engines::run_project_first_import(resources, *root, {}, note_first_import_failure);
}

void emit_progress(ipc::AppHandle& app, const std::string& id, TemplateDownloadStep step, std::uint64_t received,
                   std::optional<std::uint64_t> total) {
    projects::emit_template_progress(app, TemplateDownloadProgress{id, step, received, total});
}

Result<ChatRecord> create_from_template(ipc::AppHandle& app, const TemplateCreateRequest& request,
                                        std::string_view title, std::string_view parent_folder_path) {
    if (request.world_kind != "2d" && request.world_kind != "3d") return fail("template_world_kind_invalid");
    if (!projects::is_template_id(request.id) || !projects::is_template_id(request.version))
        return fail("template_invalid");
    const auto name = TRY(projects::normalize_project_name(title));
    // A relative parent would name a folder wherever the program runs;
    // refused before anything is downloaded or made.
    if (!parent_folder_path.starts_with('/')) return fail("project_parent_unavailable");
    // A cancel left from an earlier attempt does not stop this one.
    (void)projects::take_cancel(request.id);

    AppState& state = ipc::managed_state_of(app);
    const auto cache = TRY(open_cache_folder(state.data_folder()));
    const std::string archive = request.id + "-" + request.version + ".zip";
    const std::string partial = archive + ".part";
    std::optional<NamesInUse> names;  // held until the unpacking ends
    TRY_STATUS(fetch_archive(app, request, cache, archive, partial, names));

    struct stat st{};
    if (::fstatat(cache.fd.get(), archive.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        emit_progress(app, request.id, TemplateDownloadStep::unpack, static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::uint64_t>(st.st_size));

    // One folder is made and filled at a time (see the numbering).
    auto filling = hold_new_project_folder_filling();
    auto made = create_numbered_project_folder(fs::path(parent_folder_path), name.folder_name);
    if (!made) {
        std::fprintf(stderr, "template_project_folder:%s:%s\n", std::string(parent_folder_path).c_str(),
                     made.error().c_str());
        return fail(made.error());
    }
    const FilesystemIdentity identity = unix_identity(made->device, made->inode);
    if (auto unpacked = projects::unpack_template(cache.path / archive, made->path, identity,
                                                  request.world_kind == "3d", request);
        !unpacked)
        return fail(removing_folder(unpacked.error(), *made));
    filling.unlock();
    names.reset();

    emit_progress(app, request.id, TemplateDownloadStep::import, 0, std::nullopt);
    first_import(made->path, identity);

    const std::string path = made->path.string();
    if (!is_valid_utf8(path)) return fail("selected_folder_not_utf8");
    auto db = open_local_state_db(state.local_db_path());
    if (!db) return fail(removing_folder(db.error(), *made));
    auto chat = insert_project_chat(std::move(*db), made->folder_name, path, identity);
    if (!chat) return fail(removing_folder(chat.error(), *made));
    return chat;
}

codec::Json finished_properties(const TemplateCreateRequest& request, std::chrono::steady_clock::duration took,
                                const Result<ChatRecord>& outcome) {
    codec::Json::Object properties;
    if (projects::is_template_id(request.id)) properties["template"] = codec::Json(request.id);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    properties["ms"] = codec::Json(static_cast<std::int64_t>(std::clamp<std::int64_t>(ms, 0, kMostReportedMs)));
    if (outcome) {
        properties["outcome"] = codec::Json("ok");
    } else {
        const std::string_view code = extract_error_code(outcome.error());
        properties["outcome"] = codec::Json(code == "template_cancelled" ? "cancelled" : "failed");
        properties["code"] = codec::Json(code);
    }
    return codec::Json(std::move(properties));
}

}  // namespace

Result<ChatRecord> create_template_project_chat(ipc::AppHandle& app, const TemplateCreateRequest& request,
                                                std::string_view title, std::string_view parent_folder_path) {
    const auto start = std::chrono::steady_clock::now();
    auto outcome = create_from_template(app, request, title, parent_folder_path);
    track_desktop_event(ipc::managed_state_of(app).local_db_path(), "desktop.template_create_finished",
                        finished_properties(request, std::chrono::steady_clock::now() - start, outcome));
    return outcome;
}

}  // namespace zembrook
