#pragma once
// The bodies of the connector commands that forget a provider key and list
// a provider's models, over the keyring and the provider requests of the
// account area. Both block (keyring, network): run them on a blocking
// worker.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/provider_keys.hpp"
#include "base/result.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"
#include "director/stage_host.hpp"

namespace zembrook::lifecycle {

// One model a provider offers to the creator's key.
struct ConnectorModel {
    std::string id;
    std::string label;
    std::optional<std::vector<std::string>> input_modalities;
};
ZEMBROOK_RECORD(ConnectorModel, codec::required<&R::id>("id"), codec::required<&R::label>("label"),
                codec::optional_omit<&R::input_modalities>("inputModalities"));
ZEMBROOK_RECORD_IN_SOURCE(ConnectorModel);

// One element of a provider's "data" array: its trimmed non-blank "id"; the
// label from "display_name", else "name" (trimmed, non-blank), else the id;
// the text elements of "input_modalities" when that is an array. None for
// an element without a usable id.
std::optional<ConnectorModel> read_model_entry(const codec::Json& element);

// Where the command finds what it needs.
struct ConnectorChangeContext {
    std::filesystem::path db_path;
    std::filesystem::path support_folder;
    std::filesystem::path runtime_resources_folder;
    std::shared_ptr<director::ExternalStageState> stage;  // null: no slot
};

// Removes the key ("connector_key_clear_failed"), answers the status after
// it; for "fal" and "itchio" queues "desktop.connector_disconnected"; tells a
// running external stage that connectors changed.
Result<ConnectorKeyStatus> clear_connector_key(ConnectorKind kind, const ConnectorChangeContext& context);

// The model-list path of the providers that have one ("/v1/models",
// "/v1/models?limit=1000", "/models"); "connector_models_unsupported" for
// the others.
Result<std::string> connector_models_path(ConnectorKind kind);

// The models the provider offers to the stored key (trimmed as the status
// reads it), in its order: none stored answers an empty list without a
// request; a key holding a control character is "connector_key_invalid",
// also without a request; a status outside 200 to
// 299 is "connector_key_rejected:<status>"; a body without a "data" array
// is an empty list.
Result<std::vector<ConnectorModel>> connector_models(ConnectorKind kind, std::string_view path);

}  // namespace zembrook::lifecycle
