#pragma once
// The desktop keyring: the program's secrets (API keys the creator pastes,
// and later the account's credentials) live only here, never in files, the
// database or logs. The keyring is the freedesktop Secret Service on the
// session bus, reached through libsecret.
//
// An entry is a pair of texts, a service name and an entry name: one item
// of content type "text/plain" whose lookup attributes are "service",
// "username" (the entry name) and "target" ("default"); storing replaces the
// secret of the one item with those attributes.
//
// Least form today: the three basic operations and the creator-key family
// that the connector commands use. When the desktop has no default
// collection, a store makes one through libsecret's own recovery (it asks the
// Secret Service for a collection with the alias "default"). Each call is
// cancelled after 120 s, so a keyring prompt nobody answers cannot hold a
// worker for ever. The account-side entries, the other families, pasted-key
// cleaning and the provider checks' connect path come with the account area.
//
// Every call blocks on the session bus: run it on a blocking worker.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

// The creator's own providers, in their fixed order (the position selects
// the keyring service and the provider's request form).
enum class ConnectorKind : std::size_t { openrouter, openai, anthropic, deepseek, tripo, elevenlabs, itchio, fal };

// "openrouter" … "fal".
std::string_view connector_id(ConnectorKind kind);

// "com.zembrook.desktop.<provider>-creator.v1".
std::string creator_key_service(ConnectorKind kind);

// Stores the text unchanged. Errors: "credential_store_unavailable_linux:"
// and the Secret Service's description.
Status store_keychain_secret(std::string_view service, std::string_view entry, std::string_view secret);

// The stored text exactly as stored; none for a missing entry and for one
// that is empty or only white space.
Result<std::optional<std::string>> read_keychain_secret(std::string_view service, std::string_view entry);

// Clearing a missing entry succeeds.
Status clear_keychain_secret(std::string_view service, std::string_view entry);

// The creator's key for a provider (entry "api-key"); "connector_key_read_failed".
Result<std::optional<std::string>> read_creator_key(ConnectorKind kind);

// Removes the provider's "api-key" entry; "connector_key_clear_failed".
Status clear_connector_key_entry(ConnectorKind kind);

}  // namespace zembrook
