#pragma once
// What start-up asks of the chats area, in the least form this build needs:
// chats run no background work yet, so there is no worker to start. (The
// attachments area clears its own staging at start-up; the chats reach the
// application through the process-wide handle, ipc/global_app_handle.hpp.)

#include "ipc/app_handle.hpp"

namespace zembrook::chats {

// Starts no thread: the worker that delivers chat notifications and queued
// sends comes with them.
void start_chat_worker(ipc::AppHandle& app);

}  // namespace zembrook::chats
