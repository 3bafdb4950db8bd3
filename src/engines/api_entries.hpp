#pragma once
// One member of the engine's extension API document as an entry of the
// class index: methods, properties, signals and enums, and the signature
// text of a method or signal. Nothing here fails: a field that is missing or
// of another type is replaced as each function says.

#include <string>

#include "codec/json.hpp"

namespace zembrook::engines {

using codec::Json;

// "<name>: <type>", with " = <default>" when "default_value" is a text;
// "?" and "Variant" stand in for a name or type that is not a text.
std::string argument_text(const Json& argument);

// "name(a: int, b: float = 1.0)", with ", ..." (or "..." alone) before the
// list's closing parenthesis for a vararg member, " -> <type>" (or
// " -> void") when asked, and "static " in front for a static one. The
// vararg mark is placed by the list, never by searching the text: a default
// such as "Vector2(0, 0)" holds a ")" of its own.
std::string engine_member_signature(const Json& member, bool with_return);

// The kept methods in order: every method that is not virtual, and virtual
// ones only when their name is a text beginning "_" (the callbacks a script
// overrides, such as "_ready").
Json::Array method_entries(const Json::Array& methods);
Json property_entry(const Json& property);
Json signal_entry(const Json& signal);
Json enum_entry(const Json& enumeration);

}  // namespace zembrook::engines
