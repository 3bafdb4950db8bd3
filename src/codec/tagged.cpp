// The shared half of the tagged enumerations (tagged.hpp): one reader and
// one writer for every such enumeration, given its variants' field tables.

#include "codec/tagged.hpp"

#include <fmt/format.h>

#include "codec/error_text.hpp"
#include "codec/readers.hpp"

namespace zembrook::codec {

namespace {

bool find_name(std::span<const std::string_view> names, std::string_view name, std::size_t& index) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            index = i;
            return true;
        }
    }
    return false;
}

// Reads the tag's value: a text naming one of the variants.
bool read_tag(Reader& r, const TaggedInfo& info, std::size_t& index) {
    std::string name;
    if (!r.read_string_as(name, "variant identifier")) return false;
    if (find_name(info.names, name, index)) return true;
    return r.fail_here(unknown_variant_text(name, info.names));
}

std::string missing_tag(const TaggedInfo& info) { return fmt::format("missing field `{}`", info.tag); }

bool read_tagged_array(Reader& r, const TaggedInfo& info, void* value) {
    bool more = false;
    if (!r.next_element(more)) return r.end_seq(false);
    if (!more) {
        r.fail(missing_tag(info));
        return r.end_seq(false);
    }
    std::size_t index = 0;
    if (!read_tag(r, info, index)) return r.end_seq(false);
    // The rest is taken whole before the variant reads it, so an error in
    // the text after it wins over one in the fields.
    std::string body = "[";
    std::size_t count = 0;
    for (;;) {
        if (!r.next_element(more)) return r.end_seq(false);
        if (!more) break;
        std::string_view raw;
        if (!r.read_raw(raw)) return r.end_seq(false);
        if (count++ > 0) body += ',';
        body += raw;
    }
    body += ']';
    if (!r.end_seq(true)) return false;
    const std::size_t fields = info.fields(index).size();
    if (count > fields)
        return r.fail_here(invalid_length(count, fmt::format("{} element{} in sequence", fields, fields == 1 ? "" : "s")));
    std::string error;
    if (!info.read_body(index, body, value, error)) return r.fail_here(std::move(error));
    return true;
}

bool read_tagged_object(Reader& r, const TaggedInfo& info, void* value) {
    bool have_tag = false;
    std::size_t index = 0;
    std::string body = "{";
    bool any = false;
    for (;;) {
        bool more = false;
        std::string_view key;
        if (!r.next_key(more, key)) return r.end_map(false);
        if (!more) break;
        if (key == info.tag) {
            if (have_tag) {
                r.fail(fmt::format("duplicate field `{}`", info.tag));
                return r.end_map(false);
            }
            if (!r.enter_value() || !read_tag(r, info, index)) return r.end_map(false);
            have_tag = true;
            continue;
        }
        // Once the tag names a variant without fields, the rest only has to
        // be well formed.
        if (have_tag && info.fields(index).empty()) {
            if (!r.enter_value() || !r.skip_value()) return r.end_map(false);
            continue;
        }
        Writer quoted;
        quoted.string(key);
        if (any) body += ',';
        any = true;
        body += quoted.take();
        body += ':';
        std::string_view raw;
        if (!r.enter_value() || !r.read_raw(raw)) return r.end_map(false);
        body += raw;
    }
    if (!r.end_map(true)) return false;
    if (!have_tag) return r.fail_here(missing_tag(info));
    if (info.fields(index).empty()) body.assign(1, '{');
    body += '}';
    std::string error;
    if (!info.read_body(index, body, value, error)) return r.fail_here(std::move(error));
    return true;
}

}  // namespace

bool read_taken_body(std::string_view body, ReadFn read, void* out, std::string& error) {
    TextReader r(body);
    r.read_as_taken_value();
    if (read(r, out) && r.finish()) return true;
    error = r.error().message;
    return false;
}

bool read_tagged(Reader& r, const TaggedInfo& info, void* value) {
    bool array = false;
    if (!r.begin_record(Expected{info.name, Expected::Form::tagged}, array)) return false;
    return array ? read_tagged_array(r, info, value) : read_tagged_object(r, info, value);
}

void write_tagged(Writer& w, const TaggedInfo& info, std::size_t index, const void* variant_value) {
    w.begin_object();
    w.key(info.tag);
    w.string(info.names[index]);
    for (const auto& f : info.fields(index)) {
        if (may_omit(f.presence) && f.is_none(variant_value)) continue;
        w.key(f.key);
        f.write(w, variant_value);
    }
    w.end_object();
}

Json tagged_to_json(const TaggedInfo& info, std::size_t index, const void* variant_value) {
    Json::Object out;
    for (const auto& f : info.fields(index)) {
        if (may_omit(f.presence) && f.is_none(variant_value)) continue;
        out.insert_or_assign(std::string(f.key), f.to_json(variant_value));
    }
    out.insert_or_assign(std::string(info.tag), Json(info.names[index]));
    return Json(std::move(out));
}

void write_tagged_ts(TsWriter& w, const TaggedInfo& info) {
    w.text("export type ");
    w.text(info.name);
    w.text(" =");
    for (std::size_t i = 0; i < info.names.size(); ++i) {
        w.text(i == 0 ? " { " : " | { ");
        w.key(info.tag);
        w.text(": ");
        w.literal(info.names[i]);
        for (const auto& f : info.fields(i)) {
            w.text("; ");
            w.key(f.key);
            const bool always_there = f.presence == Presence::required || f.presence == Presence::optional_null;
            w.text(always_there ? ": " : "?: ");
            f.ts_type(w);
        }
        w.text(" }");
    }
    w.text(";");
}

}  // namespace zembrook::codec
