#include "play_packs/install_handoff.hpp"

#include <atomic>
#include <mutex>

#include "account/server_address.hpp"
#include "net/http_client.hpp"
#include "play_packs/install_page_answer.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "telemetry/app_opened.hpp"

namespace zembrook {
namespace {

constexpr std::chrono::seconds kQuestionLimit{5};
// The answer is a small object; anything longer is not it.
constexpr std::size_t kAnswerLimit = 16 * 1024;

std::atomic<bool> handoff_claimed{false};

}  // namespace

bool claim_install_handoff(const std::filesystem::path& db_path) {
    return !handoff_claimed.exchange(true) && install_handoff_due(db_path);
}

bool install_handoff_due(const std::filesystem::path& db_path) {
    auto db = open_local_state_db(db_path);
    if (!db) return false;
    auto stored = read_setting(*db, kInstallHandshakeSetting);
    return stored && (!*stored || (*stored)->empty());
}

bool check_install_page_opened_for_key(const std::filesystem::path& db_path, const std::optional<std::string>& key) {
    if (!key) return false;
    auto base = account_server_base_url();
    if (!base) return false;
    auto client = net::get_shared_http_client();
    if (!client) return false;
    net::HttpClientHandle handle{*client, kQuestionLimit};
    auto request = net::build_traced_request_str(handle, "GET", *base + "/v1/desktop/install-page?dk=" + *key);
    long status = 0;
    std::string body;
    net::HttpResponseSink sink{
        [&](long s, std::optional<std::uint64_t>) -> Status {
            status = s;
            return {};
        },
        [&](std::string_view piece) -> Status {
            if (body.size() + piece.size() > kAnswerLimit) return fail("install_page_answer_too_long");
            body += piece;
            return {};
        }};
    if (!net::send_http_request(handle, request, sink)) return false;
    if (!install_page_done(static_cast<int>(status), body)) return false;
    auto db = open_local_state_db(db_path);
    return db && upsert_setting(*db, kInstallHandshakeSetting, "download_key");
}

bool check_install_page_opened(const std::filesystem::path& db_path) {
    static std::once_flag once;
    static std::optional<std::string> key;
    std::call_once(once, [&] {
        if (auto db = open_local_state_db(db_path)) {
            if (auto stored = read_stored_download_visitor_key(*db)) key = *stored;
        }
    });
    return check_install_page_opened_for_key(db_path, key);
}

}  // namespace zembrook
