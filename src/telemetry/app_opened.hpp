#pragma once
// The facts of the "desktop.app_opened" event: which launch attempt it is,
// the download visitor key of this installation when one is stored, and
// whether the computer runs ChromeOS.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// The text, trimmed, when it is exactly 16 characters of 0-9 and a-f.
std::optional<std::string> as_download_visitor_key(std::string_view text);

// The key stored under the setting "download_visitor_key", when it is a valid
// key. Only the setting is read: the install claim file beside the program
// is the install handshake's to read, store and remove.
Result<std::optional<std::string>> read_stored_download_visitor_key(sql::Connection& db);

struct ChromeosFacts {
    bool chromeos = false;
    std::optional<std::string> milestone;  // trimmed, at most 16 characters
};

// Below `root`: ChromeOS when "opt/google/cros-containers" is a folder or
// "dev/.cros_milestone" a regular file; the milestone is that file's text
// (read without following a link, at most 256 bytes, valid UTF-8), none when
// it is missing, unreadable or empty after trimming.
ChromeosFacts read_chromeos_facts(const std::filesystem::path& root = "/");

// {"launchAttempt": n} with "downloadVisitorKey" when the key is valid and
// "chromeos": true, "chromeosMilestone" on ChromeOS.
codec::Json app_opened_properties(std::uint32_t launch_attempt, std::optional<std::string_view> download_visitor_key,
                                  const ChromeosFacts& chromeos);

}  // namespace zembrook
