#pragma once
// Opening the website's install page once, in the person's browser, for the
// install hand-off (play packs' `claim_install_handoff` decides whether it
// runs at all). A blocking thread body: the browser's opener is waited for.
//
// Today nothing starts it: start-up cannot build the page's address yet
// (see play_packs/install_handoff.hpp).

#include <filesystem>
#include <string_view>

namespace zembrook::lifecycle {

// Opens the address with the default browser; once it was started, stores
// "install_handshake_opened" = "1". True only when both happened; false,
// with nothing written, when the browser could not be started.
bool open_install_page_and_mark(const std::filesystem::path& db_path, std::string_view address);

// Asks the service first (`check_install_page_opened`): when it already
// knows the page was opened, stops there; otherwise opens and marks.
void open_install_page_once(const std::filesystem::path& db_path, std::string_view address);

}  // namespace zembrook::lifecycle
