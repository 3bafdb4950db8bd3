#pragma once
// The cloud service's base address: https on the product's own host, no
// path, query or fragment, without the final "/". The environment variable
// ZEMBROOK_ACCOUNT_SERVER_URL may name another address of that form; a test
// build also takes "http://127.0.0.1:<port>", so tests reach a local server.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

inline constexpr std::string_view kAccountServerBaseUrl = "https://api.zembrook.com";

// "account_server_url_invalid" for an override of another form.
Result<std::string> account_server_base_url();

// "http://127.0.0.1:<port>" and nothing more: the only address a test build
// takes for a local stand-in server.
bool is_loopback_test_address(std::string_view url);

// The rule for one address text.
Result<std::string> check_account_server_url(std::string_view url);

}  // namespace zembrook
