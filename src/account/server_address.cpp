#include "account/server_address.hpp"

#include <cstdlib>

namespace zembrook {
namespace {

bool is_product_host(std::string_view host) {
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return host == "zembrook.com" || (host.size() > 13 && host.ends_with(".zembrook.com"));
}

bool is_loopback_with_port(std::string_view authority) {
    constexpr std::string_view kLoopback = "127.0.0.1:";
    if (!authority.starts_with(kLoopback)) return false;
    std::string_view port = authority.substr(kLoopback.size());
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool is_loopback_test_address(std::string_view url) {
    return url.starts_with("http://") && is_loopback_with_port(url.substr(7));
}

Result<std::string> check_account_server_url(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    if (url.starts_with("https://") && is_product_host(url.substr(8))) return std::string(url);
#ifdef ZEMBROOK_LOOPBACK_HTTP
    if (is_loopback_test_address(url)) return std::string(url);
#endif
    return fail("account_server_url_invalid");
}

Result<std::string> account_server_base_url() {
    const char* override_url = std::getenv("ZEMBROOK_ACCOUNT_SERVER_URL");
    if (override_url == nullptr || *override_url == '\0') return std::string(kAccountServerBaseUrl);
    return check_account_server_url(override_url);
}

}  // namespace zembrook
