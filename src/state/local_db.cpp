#include "state/local_db.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "state/schema.hpp"

namespace zembrook {
namespace {

constexpr int kFirstBusyTimeoutMs = 5000;
constexpr int kBusyTimeoutMs = 30000;

// Paths whose schema this process already brought up to date. Compared
// component by component as the caller spelled them. The lock guards only
// the set and is never held during an upgrade. Both are never destroyed:
// the product-row writer thread may still open the database while the
// process runs its exit handlers, and must not find them freed.
std::mutex& migrated_lock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<std::filesystem::path>& migrated_paths() {
    static auto* paths = new std::set<std::filesystem::path>;
    return *paths;
}

bool is_migrated(const std::filesystem::path& path) {
    std::lock_guard lock(migrated_lock());
    return migrated_paths().contains(path);
}

void mark_migrated(const std::filesystem::path& path) {
    std::lock_guard lock(migrated_lock());
    migrated_paths().insert(path);
}

Result<sql::Connection> open_file(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos)
        return fail("local_database_open_failed:the path holds a NUL byte");
    // Whatever sits at the name must be a database file: SQLite would block
    // for ever reading a named pipe, and a link is refused below anyway.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail("local_database_open_failed:not a regular file: " + path.string());
    // SQLite would make a new file 0644, and its side files take the main
    // file's mode: one person's chats are made 0600 before SQLite sees them.
    // An empty file is an empty database.
    int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) {
        (void)::fchmod(made, 0600);  // the creation mask only takes bits away
        ::close(made);
    }
    auto db = sql::Connection::open_raw(path.native(), kFirstBusyTimeoutMs);
    if (!db) return fail("local_database_open_failed:" + db.error());
    // Opened for reading only, SQLite drops every write without a word: the
    // program never runs without saving.
    if (db->read_only())
        return fail("local_database_open_failed:the database file cannot be written, so nothing would be saved: " +
                    path.string());
    return db;
}

bool name_exists(const std::filesystem::path& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Moves the main file and its side files to the retired name. On a failed
// rename every file already moved is moved back, so a database and its log
// never end up under different names.
Status retire_files(const std::filesystem::path& folder, const std::string& name, const std::string& retired_name) {
    struct Moved { std::filesystem::path from, to; };
    std::vector<Moved> moved;
    // Side files first: a database whose main file still sits under its name
    // is never left without the log that holds its latest pages.
    for (const char* suffix : {"-wal", "-shm", ""}) {
        auto from = folder / (name + suffix);
        auto to = folder / (retired_name + suffix);
        if (!name_exists(from)) continue;
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            std::string error = "local_database_retire_failed:" + last_os_error();
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                if (std::rename(it->to.c_str(), it->from.c_str()) != 0)
                    error += fmt::format("; {} stays at {}: {}", it->from.string(), it->to.string(), last_os_error());
            }
            return fail(std::move(error));
        }
        moved.push_back({from, to});
    }
    return {};
}

}  // namespace

Result<sql::Connection> open_local_state_db(const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return fail("local_data_directory_failed:" + os_error_text(ec.value()));
    }
    auto db = TRY(open_file(path));
    // The cascades of the schema rely on foreign keys, which SQLite keeps off
    // unless each connection turns them on.
    TRY_STATUS(db.exec("PRAGMA foreign_keys = ON"));
    TRY_STATUS(db.exec("PRAGMA journal_mode = WAL"));
    TRY_STATUS(db.set_busy_timeout(kBusyTimeoutMs));
    if (is_migrated(path) && TRY(db.user_version()) == kLocalStateSchemaVersion) return db;
    TRY_STATUS(migrate_local_state_db(db));
    mark_migrated(path);
    return db;
}

namespace detail {

Result<StartupDatabase> open_local_state_db_retiring_newer(const std::filesystem::path& path, std::int64_t now_ms) {
    std::optional<RetiredDatabase> retired;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::optional<std::int64_t> version;
        if (auto probe = open_file(path)) {
            if (auto read = probe->user_version()) version = *read;
        }
        if (version && *version > kLocalStateSchemaVersion) {
            std::string name = path.filename().native();
            if (name.empty() || utf8_lossy(name) != name) return fail("local_database_path_invalid");
            std::string retired_name = fmt::format("{}.retired-schema-{}-{}", name, *version, now_ms);
            auto folder = path.parent_path();
            TRY_STATUS(retire_files(folder, name, retired_name));
            retired = RetiredDatabase{folder / retired_name, *version};
        }
    }
    auto db = TRY(open_local_state_db(path));
    return StartupDatabase{std::move(db), std::move(retired)};
}

}  // namespace detail

Result<StartupDatabase> open_local_state_db_retiring_newer(const std::filesystem::path& path) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return detail::open_local_state_db_retiring_newer(path, now.count());
}

}  // namespace zembrook
