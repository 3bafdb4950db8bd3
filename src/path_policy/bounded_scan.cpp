#include "path_policy/bounded_scan.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/rooted_errors.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr int kScanDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One folder being walked. Its names are read at once and its folder closed,
// so a deep tree holds no descriptor per level: only the walk's root and the
// innermost folder stay open. A chain of 30,000 folders once took every
// descriptor and close to a gigabyte.
struct Frame {
    std::vector<std::string> names;
    std::size_t next = 0;
    std::string name;         // the last component of `path`; empty at the root
    std::string path;
    std::uint64_t depth = 0;  // components of `path`
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    RootedScanEntry self;     // appended once the folder's content is done
};

class Walk {
public:
    Walk(const RootedScanOptions& options, RootedScanResult& result) : options_(options), result_(result) {}

    // Reads the tree below the already opened root folder.
    Status run(UniqueFd root) {
        root_ = std::move(root);
        UniqueFd first(::openat(root_.get(), ".", kScanDirFlags));
        if (!first) return fail(rooted_os_error("project_rooted_scan_open_failed", errno));
        struct stat st {};
        if (::fstat(first.get(), &st) != 0) return fail(rooted_os_error("project_rooted_scan_metadata_failed", errno));
        TRY_STATUS(enter(std::move(first), {}, {}, 0, static_cast<std::uint64_t>(st.st_dev),
                         static_cast<std::uint64_t>(st.st_ino), {}));
        while (!frames_.empty()) TRY_STATUS(step());
        if (int err = root_.close_checked(); err != 0) return fail(rooted_os_error("project_rooted_scan_close_failed", err));
        return {};
    }

private:
    Status stop_check() const { return run_stop_check(options_.stop); }

    // A failing stop check closes the innermost folder and reports a close
    // that fails as well.
    Status stopped_closing(std::string text, UniqueFd& fd) {
        return fail(with_scan_close_failure(std::move(text), fd.close_checked()));
    }

    // Reads every name of the folder open at `fd` through a stream of its own.
    static Result<std::vector<std::string>> read_names(const UniqueFd& fd) {
        UniqueFd copy(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!copy) return fail(rooted_os_error("project_rooted_scan_open_failed", errno));
        DirStream dir = open_dir_stream(std::move(copy));
        if (!dir) return fail(rooted_os_error("project_rooted_scan_open_failed", errno));
        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            struct dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) break;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        if (errno != 0) return fail(rooted_os_error("project_rooted_scan_read_failed", errno));
        if (int err = dir.close_checked(); err != 0) return fail(rooted_os_error("project_rooted_scan_close_failed", err));
        return names;
    }

    // The folder at `fd` becomes the innermost; its parent's descriptor closes.
    Status enter(UniqueFd fd, std::string name, std::string path, std::uint64_t depth, std::uint64_t device,
                 std::uint64_t inode, RootedScanEntry self) {
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), fd);
        auto names = read_names(fd);
        if (!names) return fail(std::move(names.error()));
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), fd);
        if (int err = current_.close_checked(); err != 0)
            return fail(rooted_os_error("project_rooted_scan_close_failed", err));
        current_ = std::move(fd);
        frames_.push_back(Frame{std::move(*names), 0, std::move(name), std::move(path), depth, device, inode,
                                std::move(self)});
        return {};
    }

    // Opens the innermost folder again, one name at a time from the root
    // without following links, and checks it is still the folder walked.
    Status reopen_innermost() {
        UniqueFd fd(::openat(root_.get(), ".", kScanDirFlags));
        if (!fd) return fail(rooted_os_error("project_rooted_scan_open_failed", errno));
        for (std::size_t i = 1; i < frames_.size(); ++i) {
            UniqueFd next(::openat(fd.get(), frames_[i].name.c_str(), kScanDirFlags));
            if (!next) return fail(rooted_os_error("project_rooted_scan_child_failed", errno));
            if (int err = fd.close_checked(); err != 0)
                return fail(rooted_os_error("project_rooted_scan_close_failed", err));
            fd = std::move(next);
        }
        struct stat opened {};
        const Frame& top = frames_.back();
        if (::fstat(fd.get(), &opened) != 0 || static_cast<std::uint64_t>(opened.st_dev) != top.device ||
            static_cast<std::uint64_t>(opened.st_ino) != top.inode || !S_ISDIR(opened.st_mode)) {
            return fail("project_rooted_scan_child_identity_changed");
        }
        current_ = std::move(fd);
        return {};
    }

    // Visits one name of the innermost folder, or finishes that folder.
    Status step() {
        Frame& top = frames_.back();
        if (top.next == top.names.size()) return finish_folder();
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
        std::string name = top.names[top.next++];
        const std::size_t depth = frames_.size();
        TRY_STATUS(visit(top, name.c_str()));
        // A folder just entered is checked again once its content is done.
        if (frames_.size() != depth) return {};
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
        return {};
    }

    Status visit(Frame& top, const char* name) {
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
        struct stat st {};
        if (::fstatat(current_.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return {};  // gone since the folder was read
            return fail(rooted_os_error("project_rooted_scan_stat_failed", errno));
        }
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
        std::string path = top.path.empty() ? std::string(name) : top.path + '/' + name;
        std::int64_t mtime = st.st_mtim.tv_sec;
        if (mtime < result_.oldest_mtime) result_.oldest_mtime = mtime;
        if (mtime > result_.newest_mtime) result_.newest_mtime = mtime;
        if (result_.entries.size() >= options_.max_entries) return fail("project_rooted_scan_entry_limit_exceeded");
        std::uint64_t depth = top.depth + 1;
        if (depth > options_.max_depth) return fail("project_rooted_scan_depth_limit_exceeded");

        auto device = static_cast<std::uint64_t>(st.st_dev);
        auto inode = static_cast<std::uint64_t>(st.st_ino);
        if (S_ISDIR(st.st_mode)) {
            if (options_.skip_folder && options_.skip_folder(path)) return {};
            if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
            UniqueFd child(::openat(current_.get(), name, kScanDirFlags));
            if (!child) {
                if (errno == ENOENT) return {};
                return fail(rooted_os_error("project_rooted_scan_child_failed", errno));
            }
            struct stat opened {};
            if (::fstat(child.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
                !S_ISDIR(opened.st_mode)) {
                return fail("project_rooted_scan_child_identity_changed");
            }
            if (auto ok = stop_check(); !ok) {
                child.reset();
                return stopped_closing(std::move(ok.error()), current_);
            }
            RootedScanEntry self{unix_identity(device, inode), path, device, inode, true};
            // `top` is not used after this: the push may move the frames.
            return enter(std::move(child), name, std::move(path), depth, device, inode, std::move(self));
        }
        if (S_ISREG(st.st_mode)) {
            if (st.st_size < 0) return fail("project_rooted_scan_file_size_invalid");
            std::uint64_t total = 0;
            if (__builtin_add_overflow(result_.total_bytes, static_cast<std::uint64_t>(st.st_size), &total) ||
                total > options_.max_bytes) {
                return fail("project_rooted_scan_byte_limit_exceeded");
            }
            result_.total_bytes = total;
            result_.entries.push_back(RootedScanEntry{unix_identity(device, inode), std::move(path), device, inode, false});
            return {};
        }
        if (S_ISLNK(st.st_mode)) {
            if (!options_.allow_symlinks) return fail("project_rooted_scan_symlink_rejected:" + utf8_lossy(path));
            result_.symlinks.push_back(std::move(path));
            return {};
        }
        return fail("project_rooted_scan_special_file_rejected");
    }

    // The innermost folder has no more names: close it and, back in its
    // parent (opened again), list it after its content.
    Status finish_folder() {
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
        if (int err = current_.close_checked(); err != 0)
            return fail(rooted_os_error("project_rooted_scan_close_failed", err));
        TRY_STATUS(stop_check());
        RootedScanEntry self = std::move(frames_.back().self);
        frames_.pop_back();
        if (frames_.empty()) return {};

        TRY_STATUS(reopen_innermost());
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
        if (result_.entries.size() >= options_.max_entries) return fail("project_rooted_scan_entry_limit_exceeded");
        result_.entries.push_back(std::move(self));
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), current_);
        return {};
    }

    const RootedScanOptions& options_;
    RootedScanResult& result_;
    std::vector<Frame> frames_;
    UniqueFd root_;
    UniqueFd current_;  // the innermost folder
};

}  // namespace

Result<RootedScanResult> scan_rooted_tree(const ProjectRootHandle& handle, const RootedScanOptions& options) {
    TRY_STATUS(run_stop_check(options.stop));
    struct stat root_status {};
    if (::fstat(handle.fd.get(), &root_status) != 0) {
        return fail(rooted_os_error("project_rooted_scan_metadata_failed", errno));
    }
    // The walk reads through its own descriptor; the handle's is never read from.
    UniqueFd root(::openat(handle.fd.get(), ".", kScanDirFlags));
    if (!root) return fail(root_dup_failed(errno));
    if (auto ok = run_stop_check(options.stop); !ok) {
        return fail(with_scan_close_failure(std::move(ok.error()), root.close_checked()));
    }
    RootedScanResult result;
    result.oldest_mtime = result.newest_mtime = root_status.st_mtim.tv_sec;
    Walk walk(options, result);
    TRY_STATUS(walk.run(std::move(root)));
    TRY_STATUS(run_stop_check(options.stop));
    result.entry_count = result.entries.size();
    return result;
}

}  // namespace zembrook
