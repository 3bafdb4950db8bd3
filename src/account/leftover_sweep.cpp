#include "account/leftover_sweep.hpp"

namespace zembrook {

// Chats keep nothing outside the database in this build (no attachments,
// turn folders or provider records), so deleting one leaves nothing to sweep.
void sweep_deleted_chat_leftovers(const std::filesystem::path&, const std::filesystem::path&) {}

}  // namespace zembrook
