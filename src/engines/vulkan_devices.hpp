#pragma once
// What the compatibility checks keep of each graphics device a Vulkan
// instance lists: its name and its kind. Built from the two fields of the
// device's properties record, so this area needs no Vulkan headers; the
// devices keep the order the implementation lists them in.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zembrook {

struct VulkanDeviceSummary {
    std::string name;       // at most 120 characters, valid UTF-8
    std::string_view kind;  // "integrated_gpu", "discrete_gpu", "virtual_gpu", "cpu" or "other"
    friend bool operator==(const VulkanDeviceSummary&, const VulkanDeviceSummary&) = default;
};

// The properties record's 256-byte name field (read up to its first zero
// byte, or whole) and its device type.
VulkanDeviceSummary summarize_vulkan_device(std::span<const char, 256> name_field, std::uint32_t device_type);

}  // namespace zembrook
