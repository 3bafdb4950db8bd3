#include "process/operation_journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/tree_removal.hpp"
#include "process/process_group.hpp"

namespace zembrook::process {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeyLabel = "zembrook.operationJournalKey.v1";

Sha256Digest hmac_sha256(std::string_view key, std::string_view message) {
    std::string block(64, '\0');
    if (key.size() > 64) {
        auto digest = sha256_digest(key);
        std::copy(digest.begin(), digest.end(), block.begin());
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }
    std::string inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(block[i] ^ 0x36);
        outer[i] = static_cast<char>(block[i] ^ 0x5c);
    }
    Sha256 first;
    first.update(inner);
    first.update(message);
    auto inner_digest = first.finish();
    Sha256 second;
    second.update(outer);
    second.update(inner_digest.data(), inner_digest.size());
    return second.finish();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool same_file(const struct ::stat& a, const struct ::stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_nlink == b.st_nlink && a.st_uid == b.st_uid &&
           a.st_mode == b.st_mode && a.st_size == b.st_size;
}

bool acceptable_journal(const struct ::stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & 07777) == 0600 && st.st_uid == ::geteuid() &&
           static_cast<std::uint64_t>(st.st_size) <= kOperationJournalMaxBytes;
}

}  // namespace

bool is_uuid_text(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : hex_value(text[i]) < 0) return false;
    }
    return true;
}

Result<std::string> operation_journal_file_name(std::string_view operation_id) {
    if (!is_uuid_text(operation_id)) return fail("operation_process_journal_name_invalid");
    return std::string(operation_id) + ".json";
}

Result<UniqueFd> open_operation_journal_dir(const fs::path& data_folder) {
    fs::path folder = data_folder / kOperationJournalFolder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("operation_process_journal_directory_failed");
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ELOOP || errno == ENOTDIR) return fail("operation_process_journal_directory_authority_invalid");
        return fail("operation_process_journal_directory_failed");
    }
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("operation_process_journal_directory_failed");
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
        return fail("operation_process_journal_directory_authority_invalid");
    return fd;
}

Result<JournalKey> load_operation_journal_key(const fs::path& data_folder, bool create) {
    fs::path secret_path = data_folder / kOperationJournalSecret;
    auto secret = read_own_file(secret_path, 4096);
    if (!secret) return fail("operation_process_journal_key_unavailable:" + secret.error());
    if (!*secret) {
        if (!create) return fail("operation_process_journal_key_unavailable:secret_missing");
        std::string fresh(32, '\0');
        if (::getrandom(fresh.data(), fresh.size(), 0) != static_cast<ssize_t>(fresh.size()))
            return fail("operation_process_journal_key_unavailable:" + last_os_error());
        if (auto written = write_own_file(secret_path, fresh, OwnFileWrite::keep_existing);
            !written && !written.error().starts_with("own_file_exists:"))
            return fail("operation_process_journal_key_unavailable:" + written.error());
        secret = read_own_file(secret_path, 4096);
        if (!secret || !*secret) return fail("operation_process_journal_key_unavailable:secret_missing");
    }
    if ((*secret)->size() < 32) return fail("operation_process_journal_key_unavailable:secret_invalid");
    return hmac_sha256(**secret, kKeyLabel);
}

std::string operation_journal_mac(const JournalKey& key, const OperationProcessBody& body) {
    std::string message(kOperationJournalSchema);
    message.push_back('\0');
    message += codec::to_json(body).dump();
    return hex_lower(hmac_sha256(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), message));
}

Status verify_operation_journal_mac(const JournalKey& key, const OperationProcessBody& body, std::string_view mac) {
    if (mac.size() != 64 || !std::ranges::all_of(mac, [](char c) { return hex_value(c) >= 0; }))
        return fail("operation_process_journal_authentication_failed");
    std::string expected = operation_journal_mac(key, body);
    unsigned difference = 0;
    for (std::size_t i = 0; i < 64; ++i)
        difference |= static_cast<unsigned>(hex_value(expected[i]) ^ hex_value(mac[i]));
    if (difference != 0) return fail("operation_process_journal_authentication_failed");
    return {};
}

Result<OpenJournal> read_operation_journal_at(int folder_fd, const std::string& name) {
    UniqueFd fd(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return fail("operation_process_journal_missing");
        if (errno == ELOOP) return fail("operation_process_journal_type_invalid");
        return fail("operation_process_journal_unavailable");
    }
    struct ::stat before {}, named {};
    if (::fstat(fd.get(), &before) != 0) return fail("operation_process_journal_unavailable");
    if (!acceptable_journal(before)) return fail("operation_process_journal_type_invalid");
    std::string text(static_cast<std::size_t>(before.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pread(fd.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("operation_process_journal_unavailable");
        done += static_cast<std::size_t>(n);
    }
    struct ::stat after {};
    if (::fstat(fd.get(), &after) != 0 || ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(before, after) || !same_file(before, named))
        return fail("operation_process_journal_identity_changed");
    return OpenJournal{std::move(text), std::move(fd)};
}

Result<OperationProcessJournal> parse_operation_journal(std::string_view text) {
    auto journal = codec::read<OperationProcessJournal>(text);
    if (!journal) return fail("operation_process_journal_invalid");
    return std::move(*journal);
}

Result<pid_t> recorded_process_group(const OperationProcessBody& body) {
    if (body.process_group_id < 2 || body.process_group_id > static_cast<std::uint32_t>(INT32_MAX))
        return fail("operation_process_journal_invalid");
    return static_cast<pid_t>(body.process_group_id);
}

Status write_operation_journal(int folder_fd, const JournalKey& key, const OperationProcessBody& body) {
    auto name = TRY(operation_journal_file_name(body.operation_id));
    OperationProcessJournal journal{body, operation_journal_mac(key, body)};
    std::string text = codec::write(journal);
    std::string temporary = ".tmp-" + name;
    UniqueFd fd(::openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail("operation_process_journal_write_failed:" + last_os_error());
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("operation_process_journal_write_failed:" + last_os_error());
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || ::renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0 ||
        ::fsync(folder_fd) != 0)
        return fail("operation_process_journal_write_failed:" + last_os_error());
    return {};
}

Status remove_operation_journal(int folder_fd, const std::string& name, const UniqueFd& open_file) {
    struct ::stat held {}, named {};
    if (::fstat(open_file.get(), &held) != 0) return fail("operation_process_journal_remove_failed");
    if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(held, named))
        return fail("operation_process_journal_identity_changed");
    if (::unlinkat(folder_fd, name.c_str(), 0) != 0) return fail("operation_process_journal_remove_failed");
    if (::fstat(open_file.get(), &held) != 0) return fail("operation_process_journal_remove_failed");
    if (held.st_nlink != 0) return fail("operation_process_journal_identity_changed");
    if (::fsync(folder_fd) != 0) return fail("operation_process_journal_remove_failed");
    return {};
}

Status remove_operation_job_root(const OperationProcessBody& body) {
    fs::path job_root(body.job_root);
    if (!job_root.is_absolute() || !job_root.has_filename()) return fail("operation_process_job_root_invalid");
    if ((body.job_root_mode & 022) != 0) return fail("operation_process_job_root_identity_mismatch");
    UniqueFd parent(::open(job_root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent) return fail("operation_process_job_root_unavailable");
    std::string name = job_root.filename().string();
    struct ::stat named {};
    if (::fstatat(parent.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return fail("operation_process_job_root_unavailable");
    }
    auto matches = [&](const struct ::stat& st) {
        return S_ISDIR(st.st_mode) && st.st_dev == body.job_root_device && st.st_ino == body.job_root_inode &&
               st.st_uid == body.owner_uid && (st.st_mode & 07777) == (body.job_root_mode & 07777);
    };
    if (!matches(named)) return fail("operation_process_job_root_identity_mismatch");
    auto root = open_project_root(body.job_root, UnixFileIdentity{body.job_root_device, body.job_root_inode});
    if (!root) return fail("operation_process_job_root_identity_mismatch");
    if (auto emptied = remove_rooted_tree(*root, 100000, UINT64_MAX, 64); !emptied)
        return fail("operation_process_job_root_remove_failed:" + emptied.error());
    struct ::stat held {};
    if (::fstat(root->fd.get(), &held) != 0 || ::fstatat(parent.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !matches(held) || !matches(named))
        return fail("operation_process_job_root_identity_mismatch");
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 || ::fsync(parent.get()) != 0)
        return fail("operation_process_job_root_remove_failed");
    return {};
}

Result<std::vector<std::string>> list_directory_names(int folder_fd, std::string_view error) {
    int copy = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return fail(std::string(error));
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return fail(std::string(error));
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (names.size() == 100000) {
            ::closedir(dir);
            return fail("operation_process_job_root_too_large");
        }
        names.emplace_back(name);
    }
    bool failed = errno != 0;
    if (::closedir(dir) != 0 || failed) return fail(std::string(error));
    std::sort(names.begin(), names.end());
    return names;
}

Status settle_operation_journal(const fs::path& data_folder, const fs::path& job_root) {
    std::string operation_id = job_root.filename().string();
    if (!is_uuid_text(operation_id)) return fail("operation_process_job_root_invalid");
    auto folder = TRY(open_operation_journal_dir(data_folder));
    auto name = TRY(operation_journal_file_name(operation_id));
    auto read = TRY(read_operation_journal_at(folder.get(), name));
    auto journal = TRY(parse_operation_journal(read.text));
    auto key = TRY(load_operation_journal_key(data_folder, false));
    const auto& body = journal.body;
    if (body.operation_id != operation_id || body.owner_uid != ::geteuid() ||
        fs::path(body.job_root).lexically_normal() != job_root.lexically_normal())
        return fail("operation_process_journal_authentication_failed");
    TRY_STATUS(verify_operation_journal_mac(key, body, journal.recovery_mac));
    auto group = TRY(recorded_process_group(body));
    auto members = TRY(query_process_group_members(group));
    if (!members.empty()) return fail("operation_process_survivors_remain");
    TRY_STATUS(remove_operation_job_root(body));
    return remove_operation_journal(folder.get(), name, read.fd);
}

}  // namespace zembrook::process
