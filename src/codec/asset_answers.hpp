#pragma once
// What the asset picker, the Claude Code integration and the local models
// share with the page: asset preview and search answers, Claude Code model
// defaults and update facts, the prompt progress of a local model, and the
// pause details of a model download.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

// `preview_director_asset`.
struct AssetPreviewAnswer {
    std::string reference_id;
    std::optional<std::string> data_url;  // none: no preview image could be made
};
ZEMBROOK_RECORD(AssetPreviewAnswer, required<&R::reference_id>("referenceId"), optional_null<&R::data_url>("dataUrl"));
ZEMBROOK_RECORD_IN_SOURCE(AssetPreviewAnswer);

enum class AssetAvailability { available, missing };
ZEMBROOK_ENUM(AssetAvailability, {AssetAvailability::available, "available"}, {AssetAvailability::missing, "missing"});

struct AssetSearchItem {
    // The selected asset reference, in the written form the asset library
    // gives it.
    Json reference;
    std::string display_name;
    std::string display_path;
    std::uint64_t byte_length = 0;
    AssetAvailability availability = AssetAvailability::available;
    std::optional<std::string> unavailable_reason;
    bool preview_available = false;
    std::optional<std::string> context;
    std::optional<std::string> added_at;
};
ZEMBROOK_RECORD(AssetSearchItem,
    required<&R::reference>("reference"),
    required<&R::display_name>("displayName"),
    required<&R::display_path>("displayPath"),
    required<&R::byte_length>("byteLength"),
    required<&R::availability>("availability"),
    optional_null<&R::unavailable_reason>("unavailableReason"),
    required<&R::preview_available>("previewAvailable"),
    optional_null<&R::context>("context"),
    optional_null<&R::added_at>("addedAt"));
ZEMBROOK_RECORD_IN_SOURCE(AssetSearchItem);

// `search_director_assets`.
struct AssetSearchAnswer {
    std::vector<AssetSearchItem> items;
    std::uint64_t invalid_entries = 0;
    bool incomplete = false;
};
ZEMBROOK_RECORD(AssetSearchAnswer,
    required<&R::items>("items"),
    required<&R::invalid_entries>("invalidEntries"),
    required<&R::incomplete>("incomplete"));
ZEMBROOK_RECORD_IN_SOURCE(AssetSearchAnswer);

// One entry of `claude_code_model_defaults`.
struct ClaudeModelDefault {
    std::string id;
    std::optional<std::string> applied_model;
    std::optional<std::string> default_effort;
};
ZEMBROOK_RECORD(ClaudeModelDefault,
    required<&R::id>("id"),
    optional_null<&R::applied_model>("appliedModel"),
    optional_null<&R::default_effort>("defaultEffort"));
ZEMBROOK_RECORD_IN_SOURCE(ClaudeModelDefault);

// Why the agent's own service refuses to run it for this person.
enum class ClaudeCodeRefusal { plan_not_included, org_not_allowed, region_not_supported };
ZEMBROOK_ENUM(ClaudeCodeRefusal,
    {ClaudeCodeRefusal::plan_not_included, "plan_not_included"},
    {ClaudeCodeRefusal::org_not_allowed, "org_not_allowed"},
    {ClaudeCodeRefusal::region_not_supported, "region_not_supported"});

struct ClaudeCodeUpdate {
    std::string current;
    std::string latest;
    std::optional<std::string> command;
};
ZEMBROOK_RECORD(ClaudeCodeUpdate,
    required<&R::current>("current"),
    required<&R::latest>("latest"),
    optional_omit<&R::command>("command"));
ZEMBROOK_RECORD_IN_SOURCE(ClaudeCodeUpdate);

// `local_models_prompt_progress` answers this, or null.
struct PromptProgress {
    std::uint64_t processed = 0;
    std::uint64_t total = 0;
};
ZEMBROOK_RECORD(PromptProgress, required<&R::processed>("processed"), required<&R::total>("total"));
ZEMBROOK_RECORD_IN_SOURCE(PromptProgress);

// Who paused a model download.
enum class DownloadPausedBy { developer, system };
ZEMBROOK_ENUM(DownloadPausedBy, {DownloadPausedBy::developer, "developer"}, {DownloadPausedBy::system, "system"});

enum class DownloadPauseReason { network, drive_missing, game_running };

}  // namespace zembrook::codec

namespace zembrook::codec {

// A pause reason is written as its text; it reads as its text (or an object
// of one key naming it, with null as its value), and a stored record may
// also hold its index 0, 1 or 2.
template <>
struct Codec<DownloadPauseReason> {
    static bool read(Reader& r, DownloadPauseReason& v);
    static void write(Writer& w, DownloadPauseReason v);
    static Json to_json(DownloadPauseReason v);
    static void ts_type(TsWriter& w);
};

}  // namespace zembrook::codec
