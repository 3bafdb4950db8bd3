// Feeds arbitrary bytes to the strict reader: it must refuse or read without
// crashing, and whatever it reads must print and read back to the same value.
// The same bytes, cut at line feeds, go through the coordinator's response
// reader and the failure-line reader, which take the coordinator's output.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "director/protocol/response_reader.hpp"
#include "director/turn/failure_line.hpp"
#include "codec/tagged.hpp"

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

void read_as_coordinator_output(std::string_view text) {
    using namespace zembrook::director;
    auto reader = create_coordinator_response_reader("c", "o");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            (void)read_coordinator_line(reader, {CoordinatorLine::Kind::unterminated, {}});
            break;
        }
        const std::string_view line = text.substr(start, feed - start);
        (void)read_coordinator_line(reader, {CoordinatorLine::Kind::complete, line});
        if (is_coordinator_failure_line(line)) (void)failure_from_line(line);
        start = feed + 1;
    }
    auto result = finish_coordinator_response(std::move(reader));
    // A kept result is the compact text of an object: it must read back.
    if (result && !Json::parse(*result)) std::abort();
}
// A tagged enumeration: the whole value is taken first and its variant read
// again from the taken text.
struct Plain {};
ZEMBROOK_VARIANT_RECORD(Plain, "Shape::Plain");
struct Boxed {
    std::uint32_t count = 0;
    std::optional<Item> item;
};
ZEMBROOK_VARIANT_RECORD(Boxed, "Shape::Boxed", required<&R::count>("count"), optional_null<&R::item>("item"));
struct Shape : std::variant<Plain, Boxed> {
    using variant::variant;
};
ZEMBROOK_TAGGED(Shape, "kind", "plain", "boxed");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = Json::parse(text)) {
        auto again = Json::parse(value->dump());
        if (!again || !(*again == *value)) std::abort();
        if (!Json::parse(value->dump_pretty())) std::abort();
        (void)read_value<Item>(*value);  // any answer will do; only a crash or a sanitizer report fails
    }
    if (auto shape = read<Shape>(text)) {
        auto again = read<Shape>(write(*shape));
        if (!again || write(*again) != write(*shape)) std::abort();
    }
    if (auto item = read<Item>(text)) {
        auto again = read<Item>(write(*item));
        if (!again || write(*again) != write(*item)) std::abort();
    }
    read_as_coordinator_output(text);
    return 0;
}
