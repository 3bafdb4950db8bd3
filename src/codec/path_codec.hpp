#pragma once
// A file-system path as a field: read from a JSON text ("expected path
// string" for anything else), written as its text. A path that is not UTF-8
// cannot be written: try_write and try_write_pretty fail with "path contains
// invalid UTF-8 characters" (write() would put out its bytes as they are, so
// records holding paths are written through try_write).

#include <filesystem>
#include <string>

#include "base/utf8.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";

template <>
struct Codec<std::filesystem::path> {
    static bool read(Reader& r, std::filesystem::path& v) {
        std::string text;
        if (!r.read_string_as(text, "path string")) return false;
        v = std::move(text);
        return true;
    }
    static void write(Writer& w, const std::filesystem::path& v) {
        if (!is_valid_utf8(v.native())) w.fail(std::string(kPathNotUtf8));
        w.string(v.native());
    }
    // A value tree holds text only, so a path that is not UTF-8 has its
    // invalid bytes replaced there; records with paths go out through try_write.
    static Json to_json(const std::filesystem::path& v) { return Json(utf8_lossy(v.native())); }
    static void ts_type(TsWriter& w) { w.text("string"); }
};

}  // namespace zembrook::codec
