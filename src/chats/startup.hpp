#pragma once
// What start-up asks of the chats area, in the least form this build needs:
// chats run no background work yet, so there is no worker to start. (The
// attachments area clears its own staging at start-up.)

#include <filesystem>

#include "base/result.hpp"
#include "ipc/app_handle.hpp"

namespace zembrook::chats {

// The application handle for the chats area (the first value stays). Nothing
// reads it yet; the chat notifications that will post through it need it.
void give_chat_app_handle(ipc::AppHandle& app);
ipc::AppHandle* chat_app_handle();

// Starts no thread: the worker that delivers chat notifications and queued
// sends comes with them.
void start_chat_worker(ipc::AppHandle& app);

}  // namespace zembrook::chats
