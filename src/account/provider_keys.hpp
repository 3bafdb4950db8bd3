#pragma once
// The creator's own provider keys as the connector commands see them: the
// status of a stored key (with, for itch.io and fal, the provider account it
// belongs to) and the request for a provider's model list. Keys are read
// from the keyring (credential_store.hpp) and go only into the request's
// authentication header; they are never logged or answered.
//
// Each request is a GET to the provider's public API host over https, 20 s
// at most, through the one HTTP client. A test build also takes
// ZEMBROOK_TEST_PROVIDER_BASE_URL, "http://127.0.0.1:<port>" and nothing
// else, as the host of every provider, so tests reach a local server.
//
// Least form: no key check before storing and no connect events (the
// connect command comes with the account area); what is here is what the
// status, clear and model-list commands need. Every call blocks: run it on
// a blocking worker.

#include <optional>
#include <string>
#include <vector>

#include "account/credential_store.hpp"
#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook {

// The status of a provider's stored key as the page shows it.
struct ConnectorKeyStatus {
    bool connected = false;
    std::optional<std::string> last4;    // always present, null unless the key has 8 or more characters
    std::optional<std::string> note;     // "key_refused", itch.io and fal only; left out otherwise
    std::optional<std::string> account;  // itch.io and fal only; left out otherwise
};
ZEMBROOK_RECORD(ConnectorKeyStatus, codec::required<&R::connected>("connected"),
                codec::optional_null<&R::last4>("last4"), codec::optional_omit<&R::note>("note"),
                codec::optional_omit<&R::account>("account"));
ZEMBROOK_RECORD_IN_SOURCE(ConnectorKeyStatus);

// A provider's answer: the status and the body's text (at most 8 MiB).
struct ProviderAnswer {
    long status = 0;
    std::string body;
};

// "https://…" of the provider's API, or the test build's local address;
// "connector_key_check_client_failed" for a test address of another form.
Result<std::string> provider_api_base(ConnectorKind kind);

// The provider's stored key as it is sent: white space trimmed at both ends;
// none when nothing is stored. A key still holding a control character (a
// CR or LF would end the header and start one of its own) is refused with
// "connector_key_invalid" and never sent. Errors also
// "connector_key_read_failed".
Result<std::optional<std::string>> read_provider_api_key(ConnectorKind kind);

// The status of the provider's stored key: read, trimmed, its last four
// characters; for fal and itch.io the provider is asked whose key it is (a
// refusal, or a key holding a control character, gives the note
// "key_refused"; any other failure is dropped). Fails only with
// "connector_key_read_failed".
Result<ConnectorKeyStatus> check_provider_api_key(ConnectorKind kind);

// One GET of `path` on the provider's API with the key in the provider's
// header ("x-api-key" and "anthropic-version" for anthropic, "xi-api-key"
// for elevenlabs, "Authorization: Key" for fal, a bearer credential
// otherwise). Errors: "connector_key_invalid" (a control character in the
// key: nothing is sent), "connector_key_check_client_failed",
// "connector_key_check_unreachable", "connector_key_check_answer_too_large".
Result<ProviderAnswer> request_provider_models(ConnectorKind kind, const std::string& key, std::string_view path);

}  // namespace zembrook
