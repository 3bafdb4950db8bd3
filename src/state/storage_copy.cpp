// Copying a storage folder to another file system, and rewriting the JSON
// files of a moved folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "codec/record.hpp"
#include "state/storage_locations.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::uint64_t kProgressStepBytes = 8 << 20;
constexpr std::uint64_t kSpareBytes = 256ull << 20;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, answering the close's own failure.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

struct CopyItem {
    fs::path relative;
    bool folder = false;
    std::uint64_t size = 0;
    std::optional<struct timespec> modified;
};

std::string copy_failed(std::string_view phase, const fs::path& path, int errnum) {
    return "storage_move_copy_failed: " + std::string(phase) + " " + path_to_display_string(path) + ": " + os_error_text(errnum);
}

// Depth first, last found folder first; folders come before their contents.
Result<std::vector<CopyItem>> scan(const fs::path& source) {
    std::vector<CopyItem> plan;
    std::vector<fs::path> stack{fs::path()};
    while (!stack.empty()) {
        fs::path relative = std::move(stack.back());
        stack.pop_back();
        fs::path folder = relative.empty() ? source : source / relative;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return fail("storage_move_source_unreadable: " + path_to_display_string(folder) + ": " + os_error_text(ec.value()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::path& entry = it->path();
            struct stat info;
            if (lstat(entry.c_str(), &info) != 0)
                return fail("storage_move_source_unreadable: " + path_to_display_string(entry) + ": " + last_os_error());
            fs::path entry_relative = relative / entry.filename();
            if (S_ISDIR(info.st_mode)) {
                plan.push_back({entry_relative, true, 0, std::nullopt});
                stack.push_back(entry_relative);
            } else if (S_ISLNK(info.st_mode)) {
                return fail("storage_move_link_found: " + path_to_display_string(entry) + " is a link.");
            } else {
                plan.push_back({entry_relative, false, static_cast<std::uint64_t>(info.st_size), info.st_mtim});
            }
        }
        if (ec) return fail("storage_move_source_unreadable: " + path_to_display_string(folder) + ": " + os_error_text(ec.value()));
    }
    return plan;
}

struct Progress {
    const StorageProgressFn& report;
    std::uint64_t total = 0;
    std::uint64_t copied = 0;
    std::uint64_t last_reported = 0;

    void add(std::uint64_t bytes) {
        copied += bytes;
        if (copied - last_reported >= kProgressStepBytes) {
            last_reported = copied;
            if (report) report(copied, total);
        }
    }
};

// Reads a file to its end through a digest; answers the byte count.
Result<std::uint64_t> hash_file(int fd, std::vector<char>& buffer, Sha256& digest, const fs::path& path,
                                std::string_view phase) {
    std::uint64_t count = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(copy_failed(phase, path, errno));
        }
        if (n == 0) return count;
        digest.update(buffer.data(), static_cast<std::size_t>(n));
        count += static_cast<std::uint64_t>(n);
    }
}

Status write_all(int fd, const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(copy_failed("writing", path, errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Status copy_file(const fs::path& from, const fs::path& to, const CopyItem& item, Progress& progress) {
    // No link is followed even if one replaced the file after the scan; a
    // pipe does not block the copy waiting for a writer.
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!in) return fail(copy_failed("opening", from, errno));
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!out) return fail(copy_failed("making", to, errno));
    std::vector<char> buffer(kChunkBytes);
    Sha256 source_digest;
    std::uint64_t read_bytes = 0;
    for (;;) {
        ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(copy_failed("reading", from, errno));
        }
        if (n == 0) break;
        source_digest.update(buffer.data(), static_cast<std::size_t>(n));
        TRY_STATUS(write_all(out.get(), buffer.data(), static_cast<std::size_t>(n), to));
        read_bytes += static_cast<std::uint64_t>(n);
        progress.add(static_cast<std::uint64_t>(n));
    }
    if (item.modified) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *item.modified};
        if (::futimens(out.get(), times) != 0) return fail(copy_failed("dating", to, errno));
    }
    if (::fsync(out.get()) != 0) return fail(copy_failed("writing", to, errno));
    if (out.close() != 0) return fail(copy_failed("writing", to, errno));
    if (read_bytes != item.size)
        return fail("storage_move_source_changed: " + path_to_display_string(from) + " was " + std::to_string(item.size) +
                    " bytes and is now " + std::to_string(read_bytes) + ".");
    auto expected = source_digest.finish();

    Fd back(::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!back) return fail(copy_failed("reading back", to, errno));
    Sha256 copy_digest;
    auto copied = TRY(hash_file(back.get(), buffer, copy_digest, to, "reading back"));
    if (copied != item.size || copy_digest.finish() != expected)
        return fail("storage_move_copy_mismatch: " + path_to_display_string(to) + " does not match " + path_to_display_string(from) + ".");
    return {};
}

Status check_free_space(const fs::path& parent, std::uint64_t total) {
    struct statvfs info;
    // When the question cannot be asked the copy goes ahead; a full disk
    // still fails the copy cleanly.
    if (::statvfs(parent.c_str(), &info) != 0) return {};
    std::uint64_t available = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    std::uint64_t needed = 0;
    if (__builtin_add_overflow(total, kSpareBytes, &needed)) needed = UINT64_MAX;
    if (available < needed)
        return fail("storage_move_no_space: " + std::to_string(needed) + " bytes needed on " + path_to_display_string(parent) + ", " +
                    std::to_string(available) + " free.");
    return {};
}

Status copy_plan(const fs::path& source, const fs::path& temporary, const std::vector<CopyItem>& plan,
                 Progress& progress) {
    for (const auto& item : plan) {
        if (item.folder) {
            std::error_code ec;
            fs::create_directories(temporary / item.relative, ec);
            if (ec)
                return fail("storage_move_copy_failed: " + path_to_display_string(temporary / item.relative) + ": " +
                            os_error_text(ec.value()));
            continue;
        }
        TRY_STATUS(copy_file(source / item.relative, temporary / item.relative, item, progress));
    }
    return {};
}

// The text as it stands inside a JSON string.
std::string json_string_body(std::string_view text) {
    codec::Writer writer;
    writer.string(text);
    std::string quoted = writer.take();
    return quoted.substr(1, quoted.size() - 2);
}

// Replaces each occurrence of `from` that ends a path in JSON text: followed
// by the end, a quote, "/" or "\". A longer sibling name is left alone.
std::string replace_path_occurrences(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(from, start);
        if (at == std::string::npos) break;
        std::size_t end = at + from.size();
        bool ends_path = end == text.size() || text[end] == '"' || text[end] == '/' || text[end] == '\\';
        out.append(text, start, at - start);
        out += ends_path ? to : from;
        start = end;
    }
    out.append(text, start, std::string::npos);
    return out;
}

// Writes the new content beside the file and renames it over, so a failure
// never leaves a half-written file; the file keeps its permissions.
Status replace_file_content(const fs::path& file, const std::string& content, mode_t mode) {
    fs::path temporary = file.parent_path() / fmt::format(".{}.rewrite-{}", file.filename().string(), new_uuid_v4_simple());
    auto failed = [&](int errnum) {
        ::unlink(temporary.c_str());
        return fail("storage_move_rewrite_failed: " + path_to_display_string(file) + ": " + os_error_text(errnum));
    };
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) return fail("storage_move_rewrite_failed: " + path_to_display_string(file) + ": " + last_os_error());
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(out.get(), data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fchmod(out.get(), mode & 07777) != 0 || ::fsync(out.get()) != 0) return failed(errno);
    if (out.close() != 0) return failed(errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) return failed(errno);
    return {};
}

std::optional<std::string> read_text_file(const fs::path& file) {
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (utf8_lossy(text) != text) return std::nullopt;
    return text;
}

}  // namespace

Status copy_storage_tree(const fs::path& source, const fs::path& target, const StorageProgressFn& report) {
    auto plan = TRY(scan(source));
    std::uint64_t total = 0;
    for (const auto& item : plan)
        if (__builtin_add_overflow(total, item.size, &total)) total = UINT64_MAX;
    if (!target.has_parent_path() || target.parent_path() == target)
        return fail("storage_move_target_invalid: " + path_to_display_string(target));
    fs::path parent = target.parent_path();
    TRY_STATUS(check_free_space(parent, total));

    fs::path temporary = parent / fmt::format(".{}-moving-{}", utf8_lossy(target.filename().native()), new_uuid_v4_simple());
    if (::mkdir(temporary.c_str(), 0777) != 0)
        return fail("storage_move_target_unwritable: " + path_to_display_string(temporary) + ": " + last_os_error());
    Progress progress{report, total};
    if (report) report(0, total);
    auto status = copy_plan(source, temporary, plan, progress);
    if (status) {
        if (report) report(progress.copied, total);
        status = rewrite_moved_path_references(temporary, source, target);
    }
    if (status && ::rename(temporary.c_str(), target.c_str()) != 0)
        status = fail("storage_move_failed: " + path_to_display_string(temporary) + " to " + path_to_display_string(target) + ": " + last_os_error());
    if (!status) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
    }
    return status;
}

Status rewrite_moved_path_references(const fs::path& root, const fs::path& old_folder, const fs::path& new_folder) {
    // Each pair: the old folder as it may stand in a JSON file, and the new
    // one as it is written. The new folder always goes through the JSON
    // encoder, so a quote or control character in it cannot break a file.
    auto old_forms = path_text_forms(old_folder);
    auto new_forms = path_text_forms(new_folder);
    const std::array<std::string, 3> from = {json_string_body(old_forms[2]), json_string_body(old_forms[1]),
                                             old_forms[2]};
    const std::array<std::string, 3> to = {json_string_body(new_forms[2]), json_string_body(new_forms[1]),
                                           json_string_body(new_forms[2])};
    bool new_is_text = utf8_lossy(new_forms[2]) == new_forms[2];

    std::vector<std::pair<fs::path, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [folder, depth] = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return fail("storage_move_rewrite_failed: " + path_to_display_string(folder) + ": " + os_error_text(ec.value()));
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& entry = it->path();
            struct stat info;
            if (lstat(entry.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                // Captured footage is never rewritten: root/<run>/capture.
                if (depth == 1 && entry.filename() == "capture") continue;
                stack.push_back({entry, depth + 1});
                continue;
            }
            // Links are skipped: a link could lead to a file outside the folder.
            if (!S_ISREG(info.st_mode) || entry.extension() != ".json") continue;
            auto text = read_text_file(entry);
            if (!text) continue;
            std::string rewritten = *text;
            std::vector<std::string_view> applied;
            for (std::size_t k = 0; k < from.size(); ++k) {
                if (from[k].empty() || std::find(applied.begin(), applied.end(), from[k]) != applied.end()) continue;
                applied.push_back(from[k]);
                if (rewritten.find(from[k]) == std::string::npos) continue;
                rewritten = replace_path_occurrences(rewritten, from[k], to[k]);
            }
            if (rewritten == *text) continue;
            if (!new_is_text)
                return fail("storage_move_rewrite_failed: " + path_to_display_string(entry) + ": " + path_to_display_string(new_folder) +
                            " is not valid UTF-8");
            TRY_STATUS(replace_file_content(entry, rewritten, info.st_mode));
        }
    }
    return {};
}

}  // namespace zembrook
