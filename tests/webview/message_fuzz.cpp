// The page's message text and the range header are outside input: neither
// may crash, hang or read out of bounds, whatever their bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/page_rules.hpp"
#include "protocols/res_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)zembrook::webview::read_input_message(text);
    const auto range = zembrook::webview::read_range(text, size * 7);
    if (range.kind == zembrook::webview::ByteRange::Kind::Part && (range.end < range.start || range.end >= size * 7))
        __builtin_trap();
    (void)zembrook::webview::origin_of(text);
    return 0;
}
