#pragma once
// The slots that hold long-lived children outside the supervised runner:
// the hosted editor's child (held by the editor host) and the preview's
// children (held by the play runtime). Each slot is a lock and a child or
// nothing; the exit sequence hands what a failed stop left in them to the
// reaping queue, and the exit guard asks whether the editor still runs.

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "process/spawned_child.hpp"

namespace zembrook::process {

struct ChildSlot {
    std::mutex mutex;
    std::optional<StartedChild> child;
};

// A slot whose child's id is also published for readers that never take
// the lock (0 when empty).
struct PublishedChildSlot {
    ChildSlot slot;
    std::atomic<pid_t> pid{0};
};

// The preview's children: the game window's, the second window's, and any
// further ones.
struct PreviewChildSlots {
    PublishedChildSlot game;
    PublishedChildSlot second;
    std::mutex extra_mutex;
    std::vector<StartedChild> extra;
};

// Takes the editor's child out of its slot (leaving it empty) and queues it
// for reaping, with no readers.
void retain_editor_child(ChildSlot& slot);

// Takes the game window's child, then the second window's (their published
// ids set to 0), then every further child out and queues each for reaping.
void retain_preview_children(PreviewChildSlots& preview);

// Never waits for the slot: a slot held by someone else answers true, an
// empty slot or an ended child false, a child whose state cannot be read
// true.
bool editor_child_is_running(ChildSlot& slot);

}  // namespace zembrook::process
