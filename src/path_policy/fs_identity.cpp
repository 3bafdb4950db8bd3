#include "path_policy/fs_identity.hpp"

#include <fmt/format.h>

#include <vector>

namespace zembrook {
namespace {

constexpr std::string_view kInvalid = "filesystem_identity_invalid";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse_hex_u64(std::string_view text, std::uint64_t& out) {
    if (text.size() != 16) return false;
    out = 0;
    for (char c : text) {
        int d = hex_digit(c);
        if (d < 0) return false;
        out = (out << 4) | static_cast<std::uint64_t>(d);
    }
    return true;
}

}  // namespace

std::string format_file_identity_key(const FilesystemIdentity& identity) {
    if (const auto* ux = std::get_if<UnixFileIdentity>(&identity)) {
        return fmt::format("unix-v1:{:016x}:{:016x}", ux->device, ux->inode);
    }
    const auto& windows = std::get<WindowsFileIdentity>(identity);
    std::string key = fmt::format("windows-v1:{:016x}:", windows.volume_serial_number);
    for (std::uint8_t byte : windows.file_id) key += fmt::format("{:02x}", byte);
    return key;
}

Result<FilesystemIdentity> parse_file_identity_key(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 3) return fail(std::string(kInvalid));
    std::uint64_t first = 0;
    if (!parse_hex_u64(parts[1], first)) return fail(std::string(kInvalid));
    if (parts[0] == "unix-v1") {
        std::uint64_t second = 0;
        if (!parse_hex_u64(parts[2], second)) return fail(std::string(kInvalid));
        return unix_identity(first, second);
    }
    if (parts[0] == "windows-v1" && parts[2].size() == 32) {
        WindowsFileIdentity windows;
        windows.volume_serial_number = first;
        for (std::size_t i = 0; i < 16; ++i) {
            int hi = hex_digit(parts[2][2 * i]);
            int lo = hex_digit(parts[2][2 * i + 1]);
            if (hi < 0 || lo < 0) return fail(std::string(kInvalid));
            windows.file_id[i] = static_cast<std::uint8_t>((hi << 4) | lo);
        }
        return windows;
    }
    return fail(std::string(kInvalid));
}

}  // namespace zembrook
