#include "compat/godot3_conversion.hpp"

#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "codec/record.hpp"
#include "path_policy/bounded_read.hpp"

namespace zembrook::compat {
namespace {

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::optional<Godot3ConversionRecord> read_godot3_conversion_record(const ProjectRootHandle& root) {
    auto bytes = read_rooted_file(root, kGodot3ConversionRecordPath, kCompatReadLimit);
    if (!bytes) return std::nullopt;
    auto record = codec::read<Godot3ConversionRecord>(*bytes);
    if (!record || record->schema_version != kGodot3ConversionSchema) return std::nullopt;
    return std::move(*record);
}

void check_godot3_conversion(const ProjectRootHandle& root, Findings& findings) {
    auto record = read_godot3_conversion_record(root);
    if (!record) return;
    std::string text;
    if (!record->errors.empty()) {
        std::set<std::string_view> files;
        for (const auto& error : record->errors) files.insert(error.file);
        text = fmt::format("When this copy was converted from Godot 3, Godot 4 reported {} in {}.",
                           counted(record->errors.size(), "error", "errors"), counted(files.size(), "file", "files"));
    }
    if (!record->not_converted.empty()) {
        std::set<std::string_view> files;
        for (const auto& item : record->not_converted) files.insert(item.file);
        text += fmt::format(" Godot's converter did not fully convert {}.", fmt::join(files, ", "));
    }
    if (record->unchecked) text += fmt::format(" The check after the conversion stopped short: {}.", *record->unchecked);
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    if (trimmed.empty()) return;
    findings.push_back(advisory_finding("engine.converted_from_godot3", "engine", "Converted from Godot 3",
                                        fmt::format("{} Each is listed with its file and line in {}.", trimmed,
                                                    kGodot3ConversionRecordPath)));
}

}  // namespace zembrook::compat
