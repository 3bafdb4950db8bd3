#pragma once
// The install hand-off: once per installation, shortly after the first
// start, the program either learns from the cloud service that the
// website's install page already did its work for the download key the
// program came with, or opens the install page itself.
//
// The stored marker "install_handshake_opened" ends it for good: any
// non-empty value ("1" once the page was opened, "download_key" once the
// service said so), so a start after either never asks or opens again.
//
// Least form: start-up does not start the hand-off yet, since the install
// page's address needs the installation's local client id and the web
// origin, which are not built; the download key is read from the settings
// only (the install claim file beside the program is not read).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook {

inline constexpr std::string_view kInstallHandshakeSetting = "install_handshake_opened";

// No non-empty marker is stored (false when the database cannot be read).
bool install_handoff_due(const std::filesystem::path& db_path);

// True only for the first caller in the process, and only when the hand-off
// is due.
bool claim_install_handoff(const std::filesystem::path& db_path);

// Whether the service knows the install page was already opened for this
// download key: GET <service>/v1/desktop/install-page?dk=<key> (5 s); on a
// 2xx answer with `skipPage` true the marker "download_key" is stored and
// the answer is whether that write succeeded. Without a key, on any failure
// or any other answer: false.
bool check_install_page_opened_for_key(const std::filesystem::path& db_path, const std::optional<std::string>& key);

// The same for the key stored in the settings, read once per process.
bool check_install_page_opened(const std::filesystem::path& db_path);

}  // namespace zembrook
