#pragma once
// Filesystem identity: a folder or file remembered by what it is rather than
// where it is, so that a moved, replaced or re-created project is noticed.
// Stored and compared as its key text ("unix-v1:" or "windows-v1:").

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"

namespace zembrook {

struct UnixFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const UnixFileIdentity&) const = default;
};

// Recorded on the other platform; it never matches a folder here.
struct WindowsFileIdentity {
    std::uint64_t volume_serial_number = 0;
    std::array<std::uint8_t, 16> file_id{};
    bool operator==(const WindowsFileIdentity&) const = default;
};

using FilesystemIdentity = std::variant<UnixFileIdentity, WindowsFileIdentity>;

inline FilesystemIdentity unix_identity(std::uint64_t device, std::uint64_t inode) {
    return UnixFileIdentity{device, inode};
}

// True only for the Unix form with exactly this device and inode.
inline bool identity_is(const FilesystemIdentity& identity, std::uint64_t device, std::uint64_t inode) {
    const auto* ux = std::get_if<UnixFileIdentity>(&identity);
    return ux != nullptr && ux->device == device && ux->inode == inode;
}

std::string format_file_identity_key(const FilesystemIdentity& identity);

// "filesystem_identity_invalid" for anything but a key this layer writes.
Result<FilesystemIdentity> parse_file_identity_key(std::string_view text);

}  // namespace zembrook
