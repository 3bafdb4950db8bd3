#include "process/child_slots.hpp"

#include "process/child_registry.hpp"

namespace zembrook::process {
namespace {

void retain_slot(ChildSlot& slot, std::atomic<pid_t>* published) {
    std::optional<StartedChild> taken;
    {
        std::lock_guard lock(slot.mutex);
        taken.swap(slot.child);
        if (published != nullptr) published->store(0);
    }
    if (taken) queue_child_for_reaping(std::move(*taken), {});
}

}  // namespace

void retain_editor_child(ChildSlot& slot) { retain_slot(slot, nullptr); }

void retain_preview_children(PreviewChildSlots& preview) {
    retain_slot(preview.game.slot, &preview.game.pid);
    retain_slot(preview.second.slot, &preview.second.pid);
    std::vector<StartedChild> extra;
    {
        std::lock_guard lock(preview.extra_mutex);
        extra.swap(preview.extra);
    }
    for (auto& child : extra) queue_child_for_reaping(std::move(child), {});
}

bool editor_child_is_running(ChildSlot& slot) {
    std::unique_lock lock(slot.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return true;
    if (!slot.child) return false;
    auto status = poll_child_exit(*slot.child);
    if (!status) return true;
    return !status->has_value();
}

}  // namespace zembrook::process
