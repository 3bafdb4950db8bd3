// Fuzzes the lexical checks every rooted operation runs before it opens
// anything: a path that passes must never name a way out of the root.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "path_policy/direct_visits.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/rooted_path.hpp"
#include "base/utf8.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zembrook;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto parts = split_rooted_relative_path(input);
    if (!parts) {
        require(parts.error() == "project_path_lexical_component_invalid");
        require(!portable_relative_path(input).has_value());
    } else {
        std::string joined;
        for (const auto& part : *parts) {
            require(!part.empty() && part != "." && part != "..");
            require(part.find('/') == std::string::npos);
            bool has_nul = part.find('\0') != std::string::npos;
            require(validate_rooted_path_component(part).has_value() == !has_nul);
            if (!joined.empty()) joined += '/';
            joined += part;
        }
        // Splitting is idempotent: the normal form splits to the same parts.
        auto again = split_rooted_relative_path(joined);
        require(again && *again == *parts);
        if (auto text = portable_relative_path(input)) {
            require(*text == joined && is_valid_utf8(*text));
        }
    }

    if (auto identity = parse_file_identity_key(input)) require(format_file_identity_key(*identity) == input);

    std::string lossy = utf8_lossy(input);
    require(is_valid_utf8(lossy));
    if (is_valid_utf8(input)) {
        require(lossy == input);
        std::string_view trimmed = trim_whitespace(input);
        require(input.find(trimmed) != std::string_view::npos);
    }
    return 0;
}
