#pragma once
// The error texts of the project file layer. A text begins with a stable
// code; after a failed system call the code is followed by ":" and, with no
// space, the untranslated OS error ("<message> (os error N)"). Callers match
// the text before the first colon.
//
// Codes raised by one operation are written next to that operation. The
// codes below are shared by several operations and each has one builder.

#include <string>
#include <string_view>

#include "base/os_error.hpp"

namespace zembrook {

// "code:" + the OS error text of errnum.
inline std::string rooted_os_error(std::string_view code, int errnum) {
    std::string text(code);
    text += ':';
    text += os_error_text(errnum);
    return text;
}

// The description of a write that stored no bytes: it has no error number.
inline constexpr std::string_view kWriteZeroDescription = "failed to write whole buffer";

// Shared codes of the layer, as "code" without the colon.
inline constexpr std::string_view kPathEmpty = "project_path_empty";
inline constexpr std::string_view kParentSyncFailed = "project_rooted_parent_sync_failed";

inline std::string parent_sync_failed(int errnum) { return rooted_os_error(kParentSyncFailed, errnum); }
inline std::string remove_sync_failed(int errnum) { return rooted_os_error("project_rooted_remove_sync_failed", errnum); }
inline std::string remove_dir_sync_failed(int errnum) {
    return rooted_os_error("project_rooted_remove_dir_sync_failed", errnum);
}
inline std::string root_binding_held_read_failed(int errnum) {
    return rooted_os_error("project_root_binding_held_read_failed", errnum);
}
inline std::string root_dup_failed(int errnum) { return rooted_os_error("project_root_dup_failed", errnum); }
inline std::string read_failed(int errnum) { return rooted_os_error("project_rooted_read_failed", errnum); }
inline std::string read_open_failed(int errnum) { return rooted_os_error("project_rooted_read_open_failed", errnum); }

// Appended to an earlier failure when closing a folder then fails as well.
inline std::string with_scan_close_failure(std::string earlier, int close_errno) {
    if (close_errno == 0) return earlier;
    earlier += ':';
    earlier += rooted_os_error("project_rooted_scan_close_failed", close_errno);
    return earlier;
}

}  // namespace zembrook
