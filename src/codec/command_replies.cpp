#include "codec/command_replies.hpp"

namespace zembrook::codec {

Json game_folder_probe_properties(const GameFolderProbeFacts& facts) { return to_json(facts); }

}  // namespace zembrook::codec
