#include "lifecycle/game_id.hpp"

#include "base/hashing.hpp"

namespace zembrook::lifecycle {

std::string derive_project_game_id(const FilesystemIdentity& identity) {
    auto digest = sha256_digest("zembrook-game:" + format_file_identity_key(identity));
    std::string out;
    append_hex_prefix(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), 8, out);
    return out;
}

}  // namespace zembrook::lifecycle
