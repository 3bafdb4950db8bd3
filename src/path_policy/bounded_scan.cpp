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

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One folder being read. The walk keeps its own stack of these rather than
// recursing, so a deep tree costs heap, not the thread's stack.
struct Frame {
    DirStream dir;
    std::string path;
    std::uint64_t depth = 0;  // components of `path`
    RootedScanEntry self;     // appended once the folder's content is done
};

class Walk {
public:
    Walk(const RootedScanOptions& options, RootedScanResult& result) : options_(options), result_(result) {}

    // Reads the tree below the already opened root folder.
    Status run(UniqueFd root) {
        TRY_STATUS(enter(std::move(root), {}, 0, {}));
        while (!frames_.empty()) TRY_STATUS(step());
        return {};
    }

private:
    Status stop_check() const { return run_stop_check(options_.stop); }

    // A failing stop check closes the innermost folder and reports a close
    // that fails as well.
    Status stopped_closing(std::string text, DirStream& dir) {
        return fail(with_scan_close_failure(std::move(text), dir.close_checked()));
    }
    Status stopped_closing(std::string text, UniqueFd& fd) {
        return fail(with_scan_close_failure(std::move(text), fd.close_checked()));
    }

    Status enter(UniqueFd fd, std::string path, std::uint64_t depth, RootedScanEntry self) {
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), fd);
        DirStream dir = open_dir_stream(std::move(fd));
        if (!dir) return fail(rooted_os_error("project_rooted_scan_open_failed", errno));
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), dir);
        frames_.push_back(Frame{std::move(dir), std::move(path), depth, std::move(self)});
        return {};
    }

    // Reads one name of the innermost folder, or finishes that folder.
    Status step() {
        Frame& top = frames_.back();
        errno = 0;
        struct dirent* entry = ::readdir(top.dir.get());
        if (entry == nullptr) return finish_folder();
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), top.dir);
        const char* name = entry->d_name;
        const std::size_t depth = frames_.size();
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) TRY_STATUS(visit(top, name));
        // A folder just entered is checked again once its content is done.
        if (frames_.size() != depth) return {};
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), frames_.back().dir);
        return {};
    }

    Status visit(Frame& top, const char* name) {
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), top.dir);
        struct stat st {};
        if (::fstatat(top.dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return {};  // gone since the folder was read
            return fail(rooted_os_error("project_rooted_scan_stat_failed", errno));
        }
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), top.dir);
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
            if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), top.dir);
            UniqueFd child(::openat(top.dir.fd(), name, kDirFlags));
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
                return stopped_closing(std::move(ok.error()), top.dir);
            }
            RootedScanEntry self{unix_identity(device, inode), path, device, inode, true};
            // `top` is not used after this: the push may move the frames.
            return enter(std::move(child), std::move(path), depth, std::move(self));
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
    // parent, list it after its content.
    Status finish_folder() {
        Frame& top = frames_.back();
        if (errno != 0) {
            int err = errno;
            if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), top.dir);
            return fail(rooted_os_error("project_rooted_scan_read_failed", err));
        }
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), top.dir);
        if (int err = top.dir.close_checked(); err != 0) return fail(rooted_os_error("project_rooted_scan_close_failed", err));
        TRY_STATUS(stop_check());
        RootedScanEntry self = std::move(top.self);
        frames_.pop_back();
        if (frames_.empty()) return {};

        Frame& parent = frames_.back();
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), parent.dir);
        if (result_.entries.size() >= options_.max_entries) return fail("project_rooted_scan_entry_limit_exceeded");
        result_.entries.push_back(std::move(self));
        if (auto ok = stop_check(); !ok) return stopped_closing(std::move(ok.error()), parent.dir);
        return {};
    }

    const RootedScanOptions& options_;
    RootedScanResult& result_;
    std::vector<Frame> frames_;
};

}  // namespace

Result<RootedScanResult> scan_rooted_tree(const ProjectRootHandle& handle, const RootedScanOptions& options) {
    TRY_STATUS(run_stop_check(options.stop));
    struct stat root_status {};
    if (::fstat(handle.fd.get(), &root_status) != 0) {
        return fail(rooted_os_error("project_rooted_scan_metadata_failed", errno));
    }
    // The walk reads through its own descriptor; the handle's is never read from.
    UniqueFd root(::openat(handle.fd.get(), ".", kDirFlags));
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
