#pragma once
// How far a local model has read the prompt of a chat's running turn. The
// application keeps one latest progress, whatever its chat: each report
// replaces it. The command that answers the page from it comes with the
// local-model commands; today only the slot and its two operations exist.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrook::local_models {

struct PromptProgress {
    std::uint64_t processed = 0;
    std::uint64_t total = 0;
    friend bool operator==(const PromptProgress&, const PromptProgress&) = default;
};

// Replaces the kept progress with this chat's, `processed` capped at
// `total`; a `total` of 0 changes nothing.
void keep_prompt_progress(std::string_view chat_id, std::uint64_t processed, std::uint64_t total);

// The kept progress when it belongs to this chat.
std::optional<PromptProgress> read_prompt_progress(std::string_view chat_id);

}  // namespace zembrook::local_models
