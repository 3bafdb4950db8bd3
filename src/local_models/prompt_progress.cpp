#include "local_models/prompt_progress.hpp"

#include <algorithm>
#include <mutex>
#include <string>

namespace zembrook::local_models {

namespace {

struct Slot {
    std::mutex lock;  // guards chat_id and progress
    std::string chat_id;
    std::optional<PromptProgress> progress;
};

Slot& slot() {
    static Slot s;
    return s;
}

}  // namespace

void keep_prompt_progress(std::string_view chat_id, std::uint64_t processed, std::uint64_t total) {
    if (total == 0) return;
    Slot& s = slot();
    std::lock_guard guard(s.lock);
    s.chat_id.assign(chat_id);
    s.progress = PromptProgress{std::min(processed, total), total};
}

std::optional<PromptProgress> read_prompt_progress(std::string_view chat_id) {
    Slot& s = slot();
    std::lock_guard guard(s.lock);
    if (!s.progress || s.chat_id != chat_id) return std::nullopt;
    return s.progress;
}

}  // namespace zembrook::local_models
