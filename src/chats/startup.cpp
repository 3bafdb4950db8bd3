#include "chats/startup.hpp"

namespace zembrook::chats {

void start_chat_worker(ipc::AppHandle&) {}

}  // namespace zembrook::chats
