#include "process/child_command.hpp"

#include <algorithm>
#include <set>

extern char** environ;

namespace zembrook::process {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

void ChildCommand::add_args(std::initializer_list<std::string_view> more) {
    for (auto arg : more) args.emplace_back(arg);
}

EnvLookup lookup_command_env(const ChildCommand& command, std::string_view name) {
    for (const auto& [key, value] : command.env) {
        if (!equal_ignoring_ascii_case(key, name)) continue;
        if (!value) return {EnvMention::removed, {}};
        return {EnvMention::set, *value};
    }
    return {};
}

Status check_command_bytes(const ChildCommand& command, std::string_view label) {
    auto holds_zero = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    std::string code = std::string(label) + "_command_invalid:";
    if (command.program.empty() || holds_zero(command.program)) return fail(code + "program");
    for (const auto& arg : command.args)
        if (holds_zero(arg)) return fail(code + "argument holds a zero byte");
    for (const auto& [name, value] : command.env) {
        if (name.empty() || holds_zero(name) || name.find('=') != std::string::npos)
            return fail(code + "environment name");
        if (value && holds_zero(*value)) return fail(code + "environment value holds a zero byte");
    }
    return {};
}

std::vector<std::string> inherited_environment_with(const ChildCommand& command) {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> changed;
    for (const auto& [name, value] : command.env) changed.insert(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        std::string_view name = text.substr(0, equals);
        if (changed.contains(name)) continue;
        out.emplace_back(text);
    }
    for (const auto& [name, value] : command.env)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

}  // namespace zembrook::process
