#include "lifecycle/install_page.hpp"

#include "play_packs/install_handoff.hpp"
#include "process/desktop_open.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook::lifecycle {

bool open_install_page_and_mark(const std::filesystem::path& db_path, std::string_view address) {
    if (!open_in_default_browser(address)) return false;
    auto db = open_local_state_db(db_path);
    if (!db) return false;
    return static_cast<bool>(upsert_setting(*db, kInstallHandshakeSetting, "1"));
}

void open_install_page_once(const std::filesystem::path& db_path, std::string_view address) {
    if (check_install_page_opened(db_path)) return;
    (void)open_install_page_and_mark(db_path, address);  // a failure is tried again at the next start
}

}  // namespace zembrook::lifecycle
