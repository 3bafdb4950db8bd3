#include "engines/api_entries.hpp"

#include <utility>

namespace zembrook::engines {
namespace {

const Json kNullMemberValue;

const Json& member_field(const Json& member, std::string_view key) {
    const Json* value = member.find(key);
    return value != nullptr ? *value : kNullMemberValue;
}

std::string text_or(const Json& value, std::string_view fallback) {
    const std::string* text = value.as_string();
    return text != nullptr ? *text : std::string(fallback);
}

bool is_true(const Json& value) { return value.as_bool() == std::optional<bool>(true); }

}  // namespace

std::string argument_text(const Json& argument) {
    std::string out = text_or(member_field(argument, "name"), "?");
    out += ": ";
    out += text_or(member_field(argument, "type"), "Variant");
    if (const std::string* value = member_field(argument, "default_value").as_string()) {
        out += " = ";
        out += *value;
    }
    return out;
}

std::string engine_member_signature(const Json& member, bool with_return) {
    std::string out = is_true(member_field(member, "is_static")) ? "static " : "";
    out += text_or(member_field(member, "name"), "?");
    out += '(';
    bool any = false;
    if (const Json::Array* arguments = member_field(member, "arguments").as_array()) {
        for (const Json& argument : *arguments) {
            if (any) out += ", ";
            out += argument_text(argument);
            any = true;
        }
    }
    if (is_true(member_field(member, "is_vararg"))) out += any ? ", ..." : "...";
    out += ')';
    if (with_return) {
        out += " -> ";
        out += text_or(member_field(member_field(member, "return_value"), "type"), "void");
    }
    return out;
}

Json::Array method_entries(const Json::Array& methods) {
    Json::Array out;
    for (const Json& method : methods) {
        if (is_true(member_field(method, "is_virtual"))) {
            const std::string* name = member_field(method, "name").as_string();
            if (name == nullptr || name->empty() || (*name)[0] != '_') continue;
        }
        Json::Object entry;
        entry.emplace("kind", "method");
        entry.emplace("name", member_field(method, "name"));
        entry.emplace("signature", engine_member_signature(method, true));
        out.emplace_back(std::move(entry));
    }
    return out;
}

Json property_entry(const Json& property) {
    Json::Object entry;
    entry.emplace("kind", "property");
    for (std::string_view key : {"name", "type", "setter", "getter"}) entry.emplace(key, member_field(property, key));
    return Json(std::move(entry));
}

Json signal_entry(const Json& signal) {
    Json::Object entry;
    entry.emplace("kind", "signal");
    entry.emplace("name", member_field(signal, "name"));
    entry.emplace("signature", engine_member_signature(signal, false));
    return Json(std::move(entry));
}

Json enum_entry(const Json& enumeration) {
    Json::Object values;
    if (const Json::Array* items = member_field(enumeration, "values").as_array()) {
        // A name given twice keeps the later value.
        for (const Json& item : *items) {
            if (const std::string* name = member_field(item, "name").as_string())
                values.insert_or_assign(*name, member_field(item, "value"));
        }
    }
    Json::Object entry;
    entry.emplace("kind", "enum");
    entry.emplace("name", member_field(enumeration, "name"));
    entry.emplace("values", Json(std::move(values)));
    return Json(std::move(entry));
}

}  // namespace zembrook::engines
