#pragma once
// A filesystem identity as a field of a stored record: its key text as a
// JSON string. Any other value is the reader's ordinary type error; a string
// that is not a key is "filesystem_identity_invalid".

#include "codec/record.hpp"
#include "path_policy/fs_identity.hpp"

namespace zembrook::codec {

template <>
struct Codec<FilesystemIdentity> {
    static bool read(Reader& r, FilesystemIdentity& v) {
        std::string text;
        if (!r.read_string(text)) return false;
        auto parsed = parse_file_identity_key(text);
        if (!parsed) return r.fail(std::move(parsed.error()));
        v = *parsed;
        return true;
    }
    static void write(Writer& w, const FilesystemIdentity& v) { w.string(format_file_identity_key(v)); }
    static Json to_json(const FilesystemIdentity& v) { return Json(format_file_identity_key(v)); }
    static void ts_type(TsWriter& w) { w.text("string"); }
};

}  // namespace zembrook::codec
