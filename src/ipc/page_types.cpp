#include "ipc/page_types.hpp"

#include <map>
#include <set>
#include <vector>

namespace zembrook::ipc {
namespace {

constexpr std::string_view kCommandsHeader =
    "// generated; do not edit.\n"
    "// The program's commands: one member of `Commands` per registered command,\n"
    "// with its payload keys and its answer, and one declaration per record and\n"
    "// enumeration they use. zembrook_page_types writes it from the command\n"
    "// registry at every build of the program.\n"
    "\n"
    "export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };\n";

constexpr std::string_view kEventsHeader =
    "// generated; do not edit.\n"
    "// The program's events: one member of `Events` per event, with its payload.\n"
    "// zembrook_page_types writes it from the declared events at every build.\n";

// Names the files declare themselves.
constexpr std::string_view kOwnNames[] = {"JsonValue", "Commands", "Events"};

void write_args(codec::TsWriter& w, const CommandEntry& entry) {
    bool any = false;
    for (const ParamInfo& p : entry.parameters()) {
        if (p.kind != ParamKind::payload) continue;
        w.text(any ? "; " : "{ ");
        any = true;
        w.key(p.key);
        // An optional parameter takes an absent key or null alike.
        w.text(p.optional ? "?: " : ": ");
        p.ts_type(w);
    }
    w.text(any ? " }" : "Record<string, never>");
}

// The entries of all families sorted by name; a name given twice is an error.
template <class Entry>
std::map<std::string_view, const Entry*> by_name(std::span<const std::span<const Entry>> families,
                                                 std::string_view what, std::vector<std::string>& errors) {
    std::map<std::string_view, const Entry*> out;
    for (const auto& family : families)
        for (const Entry& entry : family)
            if (!out.emplace(entry.name, &entry).second)
                errors.push_back(std::string(what) + " listed twice: " + std::string(entry.name));
    return out;
}

// "export interface <name> {\n<members>}\n", or a type without members.
std::string interface_text(std::string_view name, const std::string& members) {
    if (members.empty()) return "export type " + std::string(name) + " = Record<never, never>;\n";
    return "export interface " + std::string(name) + " {\n" + members + "}\n";
}

}  // namespace

Result<PageTypes> write_page_types(std::span<const std::span<const CommandEntry>> command_families,
                                   std::span<const std::span<const EventInfo>> event_families) {
    codec::TsDeclarations declarations;
    std::vector<std::string> errors;

    std::string command_members;
    for (const auto& [name, entry] : by_name(command_families, "command", errors)) {
        codec::TsWriter w(declarations);
        w.text("  ");
        w.literal(name);
        w.text(": { args: ");
        write_args(w, *entry);
        w.text("; answer: ");
        entry->answer_ts(w);
        w.text(" };\n");
        command_members += w.take();
    }

    std::string event_members;
    std::set<std::string, std::less<>> imports;
    for (const auto& [name, event] : by_name(event_families, "event", errors)) {
        codec::TsWriter w(declarations);
        w.text("  ");
        w.literal(name);
        w.text(": ");
        event->payload_ts(w);
        w.text(";\n");
        event_members += w.take();
        imports.insert(w.names_used().begin(), w.names_used().end());
    }

    for (std::string_view own : kOwnNames)
        if (declarations.texts.contains(own)) errors.push_back("a record or enumeration is named " + std::string(own));
    errors.insert(errors.end(), declarations.errors.begin(), declarations.errors.end());
    if (!errors.empty()) {
        std::string text = "page_types_invalid:";
        for (std::size_t i = 0; i < errors.size(); ++i) text += (i ? "; " : "") + errors[i];
        return fail(text);
    }

    PageTypes out;
    out.commands = kCommandsHeader;
    for (const auto& [name, text] : declarations.texts) out.commands += "\n" + text + "\n";
    out.commands += "\n" + interface_text("Commands", command_members);

    out.events = kEventsHeader;
    if (!imports.empty()) {
        out.events += "\nimport type { ";
        bool first = true;
        for (const auto& name : imports) {
            out.events += (first ? "" : ", ") + name;
            first = false;
        }
        out.events += " } from \"./commands\";\n";
    }
    out.events += "\n" + interface_text("Events", event_members);
    return out;
}

}  // namespace zembrook::ipc
