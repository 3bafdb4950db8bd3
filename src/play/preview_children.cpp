#include "play/preview_children.hpp"

namespace zembrook::play {

process::PreviewChildSlots& preview_child_slots() {
    static process::PreviewChildSlots slots;
    return slots;
}

}  // namespace zembrook::play
