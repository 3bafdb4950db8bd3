#pragma once
// The JSON form of a chat as the interface receives it: the eleven members of
// its row in this order, the empty ones written as null.

#include <map>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "state/chat_tables.hpp"

namespace zembrook {

ZEMBROOK_RECORD(ChatRecord,
    required<&R::id>("id"),
    required<&R::title>("title"),
    required<&R::folder_path>("folderPath"),
    required<&R::folder_filesystem_identity>("folderFilesystemIdentity"),
    required<&R::created_at>("createdAt"),
    required<&R::updated_at>("updatedAt"),
    optional_null<&R::app_server_thread_id>("appServerThreadId"),
    optional_null<&R::project_identity>("projectIdentity"),
    optional_null<&R::model_key>("modelKey"),
    optional_null<&R::reasoning_effort>("reasoningEffort"),
    optional_null<&R::permission_mode>("permissionMode"));
ZEMBROOK_RECORD_IN_SOURCE(ChatRecord);

// One file an agent's work touched while something else held it, listed
// under `agentOverwrites` in the app snapshot (by chat, then by key; both
// maps written in byte order of their keys).
struct HeldFile {
    std::string path;
    std::string held_by;
};
ZEMBROOK_RECORD(HeldFile, required<&R::path>("path"), required<&R::held_by>("heldBy"));
ZEMBROOK_RECORD_IN_SOURCE(HeldFile);
using AgentOverwrites = std::map<std::string, std::map<std::string, std::vector<HeldFile>>>;

}  // namespace zembrook
