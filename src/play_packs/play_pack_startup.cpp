#include "play_packs/play_pack_startup.hpp"

namespace zembrook {

// The install hand-off needs a download key from the service and the shader
// cache seed needs the play runtime's engine; this build has neither.
void play_pack_startup(const std::filesystem::path&, const std::filesystem::path&) {}

}  // namespace zembrook
