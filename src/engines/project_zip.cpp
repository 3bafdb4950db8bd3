#include "engines/project_zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/private_folders.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rename_move.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/tree_removal.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook::engines {
namespace {

constexpr std::string_view kTooLarge =
    "project_zip_unsafe: This .zip would unpack to more than Zembrook allows, so nothing was unpacked.";
constexpr std::string_view kHoldsLink = "project_zip_unsafe: This .zip holds a link, so nothing was unpacked.";
constexpr std::string_view kHoldsDevice =
    "project_zip_unsafe: This .zip holds a device or pipe, so nothing was unpacked.";
constexpr std::string_view kOutside =
    "project_zip_unsafe: A file in this .zip would land outside its folder, so nothing was unpacked.";

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::string archive_error(archive* a) {
    const char* text = archive_error_string(a);
    std::string message = utf8_lossy(text != nullptr ? text : "unknown error");
    // Some of the reader's messages end in a line feed.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

std::string project_unopened(std::string_view reason) {
    return "project_zip_unreadable: The .zip didn't open (" + std::string(reason) + ").";
}
std::string project_not_a_zip(std::string_view reason) {
    return "project_zip_unreadable: This file isn't a .zip Zembrook can read (" + std::string(reason) + ").";
}
std::string project_damaged(std::string_view reason) {
    return "project_zip_unreadable: This .zip is damaged (" + std::string(reason) + ").";
}
std::string project_entry_unopened(std::string_view reason) {
    return "project_zip_unreadable: A file in this .zip didn't open (" + std::string(reason) + ").";
}
std::string project_entry_unreadable(std::string_view, std::string_view reason) {
    return "project_zip_unreadable: A file in this .zip didn't unpack (" + std::string(reason) + ").";
}
std::string project_link(std::string_view) { return std::string(kHoldsLink); }
std::string project_device(std::string_view) { return std::string(kHoldsDevice); }
std::string project_outside(std::string_view) { return std::string(kOutside); }

constexpr ZipWording kProjectWording{project_unopened, project_not_a_zip,  project_damaged,
                                     project_entry_unopened, project_entry_unreadable, project_link,
                                     project_device,   project_outside,    kTooLarge};

// The zip's reader over the held descriptor, from the file's start: each
// pass opens its own, and libarchive reads through the descriptor without
// closing it.
Result<ArchivePtr> open_reader(const ZipFile& zip, const ZipWording& wording) {
    if (::lseek(zip.fd.get(), 0, SEEK_SET) != 0) return fail(wording.unopened(last_os_error()));
    ArchivePtr reader(archive_read_new());
    if (!reader) return fail(wording.unopened(os_error_text(ENOMEM)));
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_fd(reader.get(), zip.fd.get(), kZipDirectoryBuffer) != ARCHIVE_OK)
        return fail(wording.not_a_zip(archive_error(reader.get())));
    return reader;
}

std::vector<std::string_view> split_components(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The entry's place below the target, or none for a name that would leave
// it: absolute names, drive letters or other ":" (a stream or drive on the
// systems the zip may come from), ".." anywhere, with either slash.
std::optional<std::vector<std::string>> safe_components(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::vector<std::string> out;
    for (auto part : split_components(name)) {
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
        out.emplace_back(part);
    }
    return out;
}

// The folder the components name below `top`, made where missing (0777
// before the process's mask), never through a link.
Result<UniqueFd> open_or_make_folder(int top, const std::vector<std::string>& components, std::size_t count) {
    UniqueFd current(::dup(top));
    if (!current) return fail(project_zip_unpack_error(errno));
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = components[i].c_str();
        if (::mkdirat(current.get(), name, 0777) != 0 && errno != EEXIST) return fail(project_zip_unpack_error(errno));
        UniqueFd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return fail(project_zip_unpack_error(errno));
        current = std::move(next);
    }
    return current;
}

Status write_all(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return fail(project_zip_unpack_error(errno));
        }
        done += static_cast<std::size_t>(wrote);
    }
    return {};
}

// Writes one planned entry below the held folder.
Status write_project_entry(int top, const ZipPlanEntry& item, ZipEntrySource& source, std::vector<char>& buffer) {
    if (item.folder) {
        TRY(open_or_make_folder(top, item.components, item.components.size()));
        return {};
    }
    UniqueFd parent = TRY(open_or_make_folder(top, item.components, item.components.size() - 1));
    UniqueFd out(::openat(parent.get(), item.components.back().c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) return fail(project_zip_unpack_error(errno));
    while (true) {
        auto got = source.read(buffer.data(), buffer.size());
        if (!got) return fail(got.error().text);
        if (*got == 0) break;
        TRY_STATUS(write_all(out.get(), buffer.data(), *got));
    }
    if (out.close_checked() != 0) return fail(project_zip_unpack_error(errno));
    return {};
}

bool zip_name_exists(const std::filesystem::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}


}  // namespace

std::optional<std::string> zip_entry_project_folder(std::string_view entry_name) {
    auto parts = split_components(entry_name);
    if (parts.empty() || parts.back() != "project.godot" || parts.size() > 4) return std::nullopt;
    std::string folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].starts_with(".") || parts[i] == "node_modules") return std::nullopt;
        if (i > 0) folder += '/';
        folder += parts[i];
    }
    return folder;
}

std::optional<std::filesystem::path> zip_target_folder(const std::filesystem::path& zip) {
    if (!zip.has_filename() || !zip.has_parent_path()) return std::nullopt;
    std::string name = zip.filename().string();
    // The stem: the name without its last extension; a name whose only dot
    // leads it is its own stem.
    auto dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string trimmed(trim_whitespace(stem));
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return std::nullopt;
    return zip.parent_path() / trimmed;
}

Result<ZipFile> open_zip_file(const std::filesystem::path& zip, const ZipWording& wording) {
    // A NUL byte would make the system open a shorter path than the one named.
    if (zip.native().find('\0') != std::string::npos) return fail(wording.unopened(os_error_text(EINVAL)));
    UniqueFd fd(::open(zip.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(wording.unopened(last_os_error()));
    return zip_file_from_fd(std::move(fd), wording);
}

Result<ZipFile> zip_file_from_fd(UniqueFd fd, const ZipWording& wording) {
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail(wording.unopened(last_os_error()));
    // A pipe or device named .zip would block the read or never end.
    if (!S_ISREG(st.st_mode)) return fail(wording.unopened(os_error_text(EINVAL)));
    return ZipFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

Result<ZipPlan> plan_zip(const ZipFile& zip, const ZipWording& wording) {
    ArchivePtr owned = TRY(open_reader(zip, wording));
    archive* reader = owned.get();
    ZipPlan plan;
    archive_entry* entry = nullptr;
    for (std::uint64_t index = 0;; ++index) {
        int got = archive_read_next_header(reader, &entry);
        if (got == ARCHIVE_EOF) break;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) return fail(wording.damaged(archive_error(reader)));
        if (index >= kZipMaxEntries) return fail(std::string(wording.too_large));
        const char* raw = archive_entry_pathname(entry);
        std::string name = utf8_lossy(raw != nullptr ? raw : "");
        if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr)
            return fail(wording.link(name));
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) return fail(wording.link(name));
        const bool folder = type == AE_IFDIR || (!name.empty() && (name.back() == '/' || name.back() == '\\'));
        if (!folder && type != AE_IFREG && type != 0) return fail(wording.device(name));
        auto components = safe_components(raw != nullptr ? raw : "");
        if (!components || (!folder && components->empty())) return fail(wording.outside(name));
        ZipPlanEntry item{std::move(name), std::move(*components), index, 0, folder};
        if (!folder) {
            if (archive_entry_size_is_set(entry) == 0 || archive_entry_size(entry) < 0)
                return fail(std::string(wording.too_large));
            item.declared = static_cast<std::uint64_t>(archive_entry_size(entry));
            if (item.declared > kZipMaxDeclaredBytes - plan.declared_total)
                return fail(std::string(wording.too_large));
            plan.declared_total += item.declared;
        }
        plan.entries.push_back(std::move(item));
    }
    if (plan.declared_total > kZipRatioFloorBytes && plan.declared_total / kZipMaxRatio > zip.size)
        return fail(std::string(wording.too_large));
    return plan;
}

Status check_zip_free_space(const ZipPlan& plan, int folder_fd, const ZipWording& wording) {
    struct statvfs space{};
    if (::fstatvfs(folder_fd, &space) == 0 &&
        plan.declared_total > static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize))
        return fail(std::string(wording.too_large));
    return {};
}

std::expected<std::size_t, SourceReadError> ZipEntrySource::stop(std::string text) {
    failure_ = text;
    return std::unexpected(SourceReadError{false, std::move(text)});
}

std::expected<std::size_t, SourceReadError> ZipEntrySource::read(char* buffer, std::size_t length) {
    if (failure_) return std::unexpected(SourceReadError{false, *failure_});
    if (entry_.folder || length == 0) return 0;
    const std::uint64_t left = entry_.declared - read_;
    const std::size_t ask = left < length ? static_cast<std::size_t>(left) + 1 : length;
    la_ssize_t got = archive_read_data(reader_, buffer, ask);
    if (got < 0) return stop(wording_.entry_unreadable(entry_.name, archive_error(reader_)));
    const auto n = static_cast<std::uint64_t>(got);
    // An entry that holds more than it declared is a zip bomb in the
    // making: the caps were checked against the declared sizes.
    if (n > left) return stop(std::string(wording_.too_large));
    read_ += n;
    since_check_ += n;
    if (since_check_ >= kZipCheckEveryBytes) {
        since_check_ = 0;
        if (auto ok = run_stop_check(check_); !ok) return stop(ok.error());
    }
    return static_cast<std::size_t>(n);
}

Status copy_zip_plan(const ZipFile& zip, const ZipPlan& plan, const ZipWording& wording, const StopCheck& check,
                     const ZipEntryWriter& write) {
    ArchivePtr owned = TRY(open_reader(zip, wording));
    archive* reader = owned.get();
    std::size_t next = 0;
    archive_entry* entry = nullptr;
    for (std::uint64_t index = 0; next < plan.entries.size(); ++index) {
        int got = archive_read_next_header(reader, &entry);
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) return fail(wording.entry_unopened(archive_error(reader)));
        const ZipPlanEntry& item = plan.entries[next];
        if (item.index != index) continue;
        ++next;
        TRY_STATUS(run_stop_check(check));
        ZipEntrySource source(reader, item, wording, check);
        TRY_STATUS(write(item, source));
    }
    return {};
}

Result<std::vector<std::string>> list_zip_projects(const std::filesystem::path& zip) {
    ZipFile file = TRY(open_zip_file(zip, kProjectWording));
    ArchivePtr owned = TRY(open_reader(file, kProjectWording));
    std::vector<std::string> projects;
    archive_entry* entry = nullptr;
    for (std::uint64_t count = 0;; ++count) {
        int got = archive_read_next_header(owned.get(), &entry);
        if (got == ARCHIVE_EOF) break;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) return fail(project_not_a_zip(archive_error(owned.get())));
        // Beyond what an unpacking would take, the listing stops as well.
        if (count >= kZipMaxEntries) return fail(std::string(kTooLarge));
        const char* raw = archive_entry_pathname(entry);
        if (raw == nullptr) continue;
        if (auto folder = zip_entry_project_folder(raw)) projects.push_back(std::move(*folder));
    }
    std::sort(projects.begin(), projects.end());
    projects.erase(std::unique(projects.begin(), projects.end()), projects.end());
    return projects;
}

Result<std::uint64_t> zip_declared_bytes(const std::filesystem::path& zip) {
    ZipFile file = TRY(open_zip_file(zip, kProjectWording));
    ArchivePtr owned = TRY(open_reader(file, kProjectWording));
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    for (std::uint64_t count = 0;; ++count) {
        int got = archive_read_next_header(owned.get(), &entry);
        if (got == ARCHIVE_EOF) break;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) return fail(project_damaged(archive_error(owned.get())));
        if (count >= kZipMaxEntries) return fail(std::string(kTooLarge));
        if (archive_entry_size_is_set(entry) == 0 || archive_entry_size(entry) <= 0) continue;
        const auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    return total;
}

std::string project_zip_unpack_error(int errnum) { return "project_zip_unpack_failed: " + os_error_text(errnum); }

Status unpack_project_zip_into(const std::filesystem::path& zip, const std::filesystem::path& target,
                               const StopCheck& check) {
    ZipFile file = TRY(open_zip_file(zip, kProjectWording));
    ZipPlan plan = TRY(plan_zip(file, kProjectWording));
    if (zip_name_exists(target))
        return fail("project_zip_folder_exists: A folder with this .zip's name is already beside it.");
    if (!target.has_parent_path() || !target.has_filename())
        return fail("project_zip_unpack_failed: The .zip has no folder to unpack into.");

    auto parent = open_project_root(target.parent_path().string());
    if (!parent) return fail("project_zip_unpack_failed: " + parent.error());
    TRY_STATUS(check_zip_free_space(plan, parent->fd.get(), kProjectWording));

    const std::string name = target.filename().string();
    const std::string hidden = "." + name + ".unpacking-" + new_uuid_v4_simple();
    auto work = create_rooted_directory_exclusive(*parent, hidden, 0755);
    if (!work) return fail("project_zip_unpack_failed: " + work.error());

    auto unpacked = [&]() -> Status {
        std::vector<char> buffer(kZipCopyPiece, 0);
        TRY_STATUS(copy_zip_plan(file, plan, kProjectWording, check,
                                 [&](const ZipPlanEntry& item, ZipEntrySource& source) {
                                     return write_project_entry(work->fd.get(), item, source, buffer);
                                 }));
        TRY_STATUS(run_stop_check(check));
        auto moved = rename_rooted_new(*parent, hidden, name);
        if (!moved) {
            if (zip_name_exists(target))
                return fail("project_zip_folder_exists: A folder with this .zip's name is already beside it.");
            return fail("project_zip_unpack_failed: " + moved.error());
        }
        return {};
    }();
    if (!unpacked) {
        // A stopped or failed unpacking leaves nothing beside the zip.
        (void)remove_rooted_tree_cancellable(*work, {});
        (void)remove_rooted_directory_checked(*parent, hidden, work->identity);
    }
    return unpacked;
}

}  // namespace zembrook::engines
