#include "engines/profiled_functions.hpp"

#include <charconv>

namespace zembrook::engines {
namespace {

std::optional<std::int64_t> parse_line(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

codec::Json describe_profiled_function(const std::map<std::int64_t, std::string>& signatures, std::int64_t id) {
    codec::Json out = codec::Json::Object{};
    auto it = signatures.find(id);
    if (it == signatures.end()) {
        out["function"] = "function " + std::to_string(id);
        return out;
    }
    const std::string_view signature = it->second;
    auto first = signature.find("::");
    auto second = first == std::string_view::npos ? first : signature.find("::", first + 2);
    if (second == std::string_view::npos) {
        out["function"] = std::string(signature);
        return out;
    }
    out["function"] = std::string(signature.substr(0, first));
    auto line = parse_line(signature.substr(first + 2, second - first - 2));
    out["line"] = line ? codec::Json(*line) : codec::Json(nullptr);
    out["file"] = std::string(signature.substr(second + 2));
    return out;
}

}  // namespace zembrook::engines
