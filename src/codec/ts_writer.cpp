// The TypeScript form of the records and plain types that travel to the page:
// the shared halves of ts_type<T> (record.hpp), so a declaration adds only its
// field table.

#include <algorithm>

#include "codec/record.hpp"

namespace zembrook::codec {

bool is_ts_identifier(std::string_view name) {
    if (name.empty()) return false;
    auto word = [](char c, bool first) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
               (!first && c >= '0' && c <= '9');
    };
    if (!word(name.front(), true)) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) { return word(c, false); });
}

void TsWriter::named(std::string_view name, void (*declare)(TsWriter&)) {
    out_ += name;
    names_used_.emplace(name);
    if (!declare) return;
    TsDeclarations& d = *declarations_;
    auto [at, first] = d.writers.try_emplace(std::string(name), declare);
    if (!first) {
        if (at->second == declare) return;
        // Another type of the same name: one type to the page only when both
        // write the same declaration.
        auto known = d.texts.find(name);
        TsWriter other(d);
        declare(other);
        if (known != d.texts.end() && known->second != other.str())
            d.errors.push_back("two different types are named " + std::string(name));
        return;
    }
    if (!is_ts_identifier(name)) d.errors.push_back("not a TypeScript name: " + std::string(name));
    // Entered before its declaration is written, so a record that holds
    // itself refers to its own name.
    TsWriter declaration(d);
    declare(declaration);
    d.texts.insert_or_assign(std::string(name), declaration.take());
}

void TsWriter::literal(std::string_view text) {
    // A JSON string is a TypeScript string literal.
    Writer json;
    json.string(text);
    out_ += json.take();
}

void TsWriter::key(std::string_view key) {
    if (is_ts_identifier(key)) out_ += key;
    else literal(key);
}

void TsWriter::array_of(std::size_t item) {
    // A union at the element's top level binds looser than [].
    int depth = 0;
    bool union_at_top = false;
    bool in_text = false;
    for (std::size_t i = item; i < out_.size(); ++i) {
        char c = out_[i];
        if (in_text) {
            if (c == '\\') ++i;
            else if (c == '"') in_text = false;
        } else if (c == '"') {
            in_text = true;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == '|' && depth == 0) {
            union_at_top = true;
        }
    }
    if (union_at_top) {
        out_.insert(item, 1, '(');
        out_ += ')';
    }
    out_ += "[]";
}

void write_record_ts(TsWriter& w, const RecordInfo& info) {
    w.text("export ");
    if (info.fields.empty()) {
        // An empty interface would take any value that is not null.
        w.text("type ");
        w.text(info.name);
        w.text(" = Record<string, never>;");
        return;
    }
    w.text("interface ");
    w.text(info.name);
    w.text(" {\n");
    for (const auto& f : info.fields) {
        w.text("  ");
        w.key(f.key);
        const bool always_there = f.presence == Presence::required || f.presence == Presence::optional_null;
        w.text(always_there ? ": " : "?: ");
        f.ts_type(w);
        w.text(";\n");
    }
    w.text("}");
}

void write_enum_ts(TsWriter& w, std::string_view name, std::span<const std::string_view> names) {
    w.text("export type ");
    w.text(name);
    w.text(" = ");
    write_literal_union_ts(w, names);
    w.text(";");
}

void write_literal_union_ts(TsWriter& w, std::span<const std::string_view> names) {
    if (names.empty()) w.text("never");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) w.text(" | ");
        w.literal(names[i]);
    }
}

}  // namespace zembrook::codec
