#include "engines/vulkan_devices.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace zembrook {

VulkanDeviceSummary summarize_vulkan_device(std::span<const char, 256> name_field, std::uint32_t device_type) {
    const auto end = std::find(name_field.begin(), name_field.end(), '\0');
    const std::string decoded = utf8_lossy(std::string_view(name_field.data(), end - name_field.begin()));
    VulkanDeviceSummary out{std::string(first_chars(decoded, 120)), "other"};
    switch (device_type) {
        case 1: out.kind = "integrated_gpu"; break;
        case 2: out.kind = "discrete_gpu"; break;
        case 3: out.kind = "virtual_gpu"; break;
        case 4: out.kind = "cpu"; break;
        default: break;
    }
    return out;
}

}  // namespace zembrook
