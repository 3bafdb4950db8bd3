#include "lib/command_families.hpp"

#include <array>

#include "lib/dispatcher.hpp"

namespace zembrook::lib {

std::span<const std::span<const CommandEntry>> command_families() {
    static const std::array families{
        surface_commands(),
        settings_commands(),
        storage_commands(),
        projects_commands(),
    };
    return families;
}

}  // namespace zembrook::lib
