#pragma once
// The identity of a file as the file system reported it when its digest was
// taken, kept with the digest in the launch cache. A recorded digest is
// reused only while the file's current identity is the same as the kept one.
//
// Written as one object whose `platform` names the kind of file system
// record, the fields after it; read strictly (a key the kind does not
// declare is refused). The keys keep their underscores.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <variant>

#include "codec/tagged.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {

struct UnixIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t bytes = 0;
    std::uint32_t mode = 0;  // type and permission bits
    std::uint64_t nlink = 0;
    std::int64_t mtime = 0;
    std::int64_t mtime_nsec = 0;
    std::int64_t ctime = 0;
    std::int64_t ctime_nsec = 0;
    friend bool operator==(const UnixIdentity&, const UnixIdentity&) = default;
};
ZEMBROOK_STRICT_VARIANT_RECORD(UnixIdentity, "CachedIdentity::Unix",
    required<&R::device>("device"),
    required<&R::inode>("inode"),
    required<&R::bytes>("bytes"),
    required<&R::mode>("mode"),
    required<&R::nlink>("nlink"),
    required<&R::mtime>("mtime"),
    required<&R::mtime_nsec>("mtime_nsec"),
    required<&R::ctime>("ctime"),
    required<&R::ctime_nsec>("ctime_nsec"));

// Kept so that a cache written on the other system reads; it is never the
// same as an identity taken here.
struct WindowsIdentity {
    std::uint64_t volume_serial_number = 0;
    std::string file_id;
    std::uint64_t bytes = 0;
    std::uint32_t links = 0;
    std::uint64_t last_write_time = 0;
    friend bool operator==(const WindowsIdentity&, const WindowsIdentity&) = default;
};
ZEMBROOK_STRICT_VARIANT_RECORD(WindowsIdentity, "CachedIdentity::Windows",
    required<&R::volume_serial_number>("volume_serial_number"),
    required<&R::file_id>("file_id"),
    required<&R::bytes>("bytes"),
    required<&R::links>("links"),
    required<&R::last_write_time>("last_write_time"));

// Same identity: the same kind and every field equal (texts byte for byte).
struct CachedIdentity : std::variant<UnixIdentity, WindowsIdentity> {
    using variant::variant;
    friend bool operator==(const CachedIdentity& a, const CachedIdentity& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};
ZEMBROOK_TAGGED(CachedIdentity, "platform", "unix", "windows");

// The identity of a file's status record as taken now.
inline CachedIdentity cached_identity_of(const struct stat& st) {
    return UnixIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size), static_cast<std::uint32_t>(st.st_mode),
                        static_cast<std::uint64_t>(st.st_nlink), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                        st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// The same from a state the resources' walks already took.
inline CachedIdentity cached_identity_of(const FileIdentity& id) {
    return UnixIdentity{id.device, id.inode, id.size, id.mode, id.links, id.modified_seconds,
                        id.modified_nanoseconds, id.changed_seconds, id.changed_nanoseconds};
}

}  // namespace zembrook
