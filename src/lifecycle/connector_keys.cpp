#include "lifecycle/connector_keys.hpp"

#include "base/utf8.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::lifecycle {
namespace {

std::optional<std::string> trimmed_text(const codec::Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string_view text = trim_whitespace(*value->as_string());
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<ConnectorModel> read_model_entry(const codec::Json& element) {
    auto id = trimmed_text(element.find("id"));
    if (!id) return std::nullopt;
    ConnectorModel model;
    model.id = *id;
    if (auto label = trimmed_text(element.find("display_name"))) model.label = *label;
    else if (auto name = trimmed_text(element.find("name"))) model.label = *name;
    else model.label = *id;
    if (const codec::Json* modalities = element.find("input_modalities"); modalities != nullptr && modalities->is_array()) {
        model.input_modalities.emplace();
        for (const auto& item : *modalities->as_array())
            if (const std::string* text = item.as_string()) model.input_modalities->push_back(*text);
    }
    return model;
}

Result<ConnectorKeyStatus> clear_connector_key(ConnectorKind kind, const ConnectorChangeContext& context) {
    TRY_STATUS(clear_connector_key_entry(kind));
    auto status = TRY(check_provider_api_key(kind));
    if (kind == ConnectorKind::fal || kind == ConnectorKind::itchio) {
        codec::Json properties = codec::Json::Object{};
        properties["connector"] = std::string(connector_id(kind));
        track_desktop_event(context.db_path, "desktop.connector_disconnected", properties);
    }
    director::notify_stage_host_of_connector_change(context.stage, context.runtime_resources_folder,
                                                    context.support_folder);
    return status;
}

Result<std::string> connector_models_path(ConnectorKind kind) {
    switch (kind) {
        case ConnectorKind::openai: return std::string("/v1/models");
        case ConnectorKind::anthropic: return std::string("/v1/models?limit=1000");
        case ConnectorKind::deepseek: return std::string("/models");
        default: return fail("connector_models_unsupported");
    }
}

Result<std::vector<ConnectorModel>> connector_models(ConnectorKind kind, std::string_view path) {
    auto key = TRY(read_provider_api_key(kind));
    std::vector<ConnectorModel> models;
    if (!key) return models;
    auto answer = TRY(request_provider_models(kind, *key, path));
    if (answer.status < 200 || answer.status > 299) return fail("connector_key_rejected:" + std::to_string(answer.status));
    auto body = codec::Json::parse(answer.body);
    if (!body || !body->is_object()) return models;
    const codec::Json* data = body->find("data");
    if (data == nullptr || !data->is_array()) return models;
    for (const auto& element : *data->as_array())
        if (auto model = read_model_entry(element)) models.push_back(std::move(*model));
    return models;
}

}  // namespace zembrook::lifecycle

// The codecs of the records connector_keys.hpp declares.
namespace zembrook::lifecycle {
ZEMBROOK_RECORD_CODEC(ConnectorModel);
}  // namespace zembrook::lifecycle
