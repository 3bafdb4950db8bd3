// Feeds arbitrary bytes to the strict reader: it must refuse or read without
// crashing, and whatever it reads must print and read back to the same value.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace {

using namespace zembrook::codec;

struct Item {
    std::string name;
    std::optional<std::int64_t> size;
    std::vector<std::string> tags;
    std::optional<Json> extra;
};
ZEMBROOK_STRICT_RECORD(Item,
    required<&R::name>("name"),
    optional_null<&R::size>("size"),
    defaulted<&R::tags>("tags"),
    optional_omit<&R::extra>("extra"));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = Json::parse(text)) {
        auto again = Json::parse(value->dump());
        if (!again || !(*again == *value)) std::abort();
        if (!Json::parse(value->dump_pretty())) std::abort();
        (void)read_value<Item>(*value);  // any answer will do; only a crash or a sanitizer report fails
    }
    if (auto item = read<Item>(text)) {
        auto again = read<Item>(write(*item));
        if (!again || write(*again) != write(*item)) std::abort();
    }
    return 0;
}
