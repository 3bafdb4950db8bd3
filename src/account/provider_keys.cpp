#include "account/provider_keys.hpp"

#include <array>
#include <cstdlib>

#include "account/server_address.hpp"
#include "base/utf8.hpp"
#include "codec/json.hpp"
#include "net/http_client.hpp"

namespace zembrook {
namespace {

constexpr std::array<std::string_view, 8> kApiHosts = {
    "https://openrouter.ai",       "https://api.openai.com", "https://api.anthropic.com", "https://api.deepseek.com",
    "https://api.tripo3d.ai",      "https://api.elevenlabs.io", "https://api.itch.io",     "https://api.fal.ai"};
constexpr std::chrono::seconds kProviderRequestLimit{20};
constexpr std::size_t kProviderAnswerCap = 8 * 1024 * 1024;
constexpr std::size_t kAccountNameMaxChars = 64;

// The last four characters of a trimmed key of at least eight.
std::optional<std::string> last_four(const std::string& key) {
    if (!is_valid_utf8(key)) return std::nullopt;
    const std::size_t chars = char_count(key);
    if (chars < 8) return std::nullopt;
    std::size_t pos = 0;
    for (std::size_t skipped = 0; skipped < chars - 4; ++skipped) (void)next_char(key, pos);
    return key.substr(pos);
}

// C0, DEL and C1.
bool is_provider_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// A provider's account name: trimmed, 1 to 64 characters, no control character.
std::optional<std::string> account_name(const codec::Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string name(trim_whitespace(*value->as_string()));
    if (!is_valid_utf8(name) || name.empty() || char_count(name) > kAccountNameMaxChars) return std::nullopt;
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t c = next_char(name, pos);
        if (is_provider_control_char(c)) return std::nullopt;
    }
    return name;
}

std::optional<codec::Json> parse_body(const std::string& body) {
    auto parsed = codec::Json::parse(body);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

constexpr std::string_view kProviderKeyInvalid = "connector_key_invalid";

bool provider_key_has_control_char(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (is_provider_control_char(next_char(text, pos))) return true;
    return false;
}

std::string rejected(long status) { return "connector_key_rejected:" + std::to_string(status); }

// fal's billing answer: 403 (a key without billing rights) is a key it
// knows; a 2xx answer must name the user.
Result<std::optional<std::string>> fal_account(const ProviderAnswer& answer) {
    if (answer.status == 403) return std::optional<std::string>();
    if (answer.status < 200 || answer.status > 299) return fail(rejected(answer.status));
    auto body = parse_body(answer.body);
    if (!body) return fail("connector_key_check_unreadable_answer");
    const codec::Json* name = body->find("username");
    if (name == nullptr || !name->is_string()) return fail("connector_key_check_unexpected_answer");
    return account_name(name);
}

Result<std::optional<std::string>> itchio_account(const ProviderAnswer& answer) {
    if (answer.status < 200 || answer.status > 299) return fail(rejected(answer.status));
    auto body = parse_body(answer.body);
    if (!body) return std::optional<std::string>();
    const codec::Json* user = body->find("user");
    return account_name(user != nullptr ? user->find("username") : nullptr);
}

}  // namespace

Result<std::string> provider_api_base(ConnectorKind kind) {
#ifdef ZEMBROOK_LOOPBACK_HTTP
    if (const char* local = std::getenv("ZEMBROOK_TEST_PROVIDER_BASE_URL"); local != nullptr && *local != '\0') {
        if (!is_loopback_test_address(local)) return fail("connector_key_check_client_failed");
        return std::string(local);
    }
#endif
    return std::string(kApiHosts[static_cast<std::size_t>(kind)]);
}

Result<ProviderAnswer> request_provider_models(ConnectorKind kind, const std::string& key, std::string_view path) {
    if (provider_key_has_control_char(key)) return fail(std::string(kProviderKeyInvalid));
    auto base = TRY(provider_api_base(kind));
    auto client = net::get_shared_http_client();
    if (!client) return fail("connector_key_check_client_failed");
    net::HttpClientHandle handle{*client, kProviderRequestLimit};
    net::HttpRequest request = net::build_traced_request_str(handle, "GET", base + std::string(path));
    switch (kind) {
        case ConnectorKind::anthropic:
            request.headers.emplace_back("x-api-key", key);
            request.headers.emplace_back("anthropic-version", "2023-06-01");
            break;
        case ConnectorKind::elevenlabs: request.headers.emplace_back("xi-api-key", key); break;
        case ConnectorKind::fal: request.headers.emplace_back("Authorization", "Key " + key); break;
        default: request.headers.emplace_back("Authorization", "Bearer " + key); break;
    }
    ProviderAnswer answer;
    bool too_large = false;
    net::HttpResponseSink sink{
        [&](long status, std::optional<std::uint64_t>) -> Status {
            answer.status = status;
            return {};
        },
        [&](std::string_view piece) -> Status {
            if (answer.body.size() + piece.size() > kProviderAnswerCap) {
                too_large = true;
                return fail("connector_key_check_answer_too_large");
            }
            answer.body.append(piece);
            return {};
        }};
    auto sent = net::send_http_request(handle, request, sink);
    if (too_large) return fail("connector_key_check_answer_too_large");
    if (!sent) return fail("connector_key_check_unreachable");
    return answer;
}

Result<std::optional<std::string>> read_provider_api_key(ConnectorKind kind) {
    auto stored = TRY(read_creator_key(kind));
    if (!stored) return std::optional<std::string>();
    std::string key(trim_whitespace(*stored));
    if (provider_key_has_control_char(key)) return fail(std::string(kProviderKeyInvalid));
    return std::optional<std::string>(std::move(key));
}

Result<ConnectorKeyStatus> check_provider_api_key(ConnectorKind kind) {
    auto stored = TRY(read_creator_key(kind));
    ConnectorKeyStatus status;
    if (!stored) return status;
    std::string key(trim_whitespace(*stored));
    status.connected = true;
    status.last4 = last_four(key);
    if (kind != ConnectorKind::fal && kind != ConnectorKind::itchio) return status;
    // A key no provider could take is never sent to find out.
    if (provider_key_has_control_char(key)) {
        status.note = "key_refused";
        return status;
    }

    Result<std::optional<std::string>> account = fail("");
    if (kind == ConnectorKind::fal) {
        auto answer = request_provider_models(kind, key, "/v1/account/billing");
        account = answer ? fal_account(*answer) : fail(answer.error());
    } else {
        auto answer = request_provider_models(kind, key, "/profile");
        account = answer ? itchio_account(*answer) : fail(answer.error());
    }
    if (account) status.account = std::move(*account);
    else if (account.error().starts_with("connector_key_rejected:")) status.note = "key_refused";
    return status;
}

}  // namespace zembrook

// The codecs of the records provider_keys.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(ConnectorKeyStatus);
}  // namespace zembrook
