#include "protocols/res_rules.hpp"

#include <algorithm>
#include <unordered_map>

namespace zembrook::webview {
namespace {

const std::unordered_map<std::string_view, std::string_view>& mime_table() {
    static const std::unordered_map<std::string_view, std::string_view> table = {
        {"aac", "audio/aac"}, {"abw", "application/x-abiword"}, {"apng", "image/apng"},
        {"arc", "application/x-freearc"}, {"avif", "image/avif"}, {"avi", "video/x-msvideo"},
        {"azw", "application/vnd.amazon.ebook"}, {"bin", "application/octet-stream"}, {"bmp", "image/bmp"},
        {"bz", "application/x-bzip"}, {"bz2", "application/x-bzip2"}, {"cda", "application/x-cdf"},
        {"cjs", "text/javascript"}, {"csh", "application/x-csh"}, {"css", "text/css"},
        {"csv", "text/csv"}, {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"eot", "application/vnd.ms-fontobject"}, {"epub", "application/epub+zip"}, {"gz", "application/gzip"},
        {"gif", "image/gif"}, {"html", "text/html"}, {"htm", "text/html"},
        {"ico", "image/vnd.microsoft.icon"}, {"ics", "text/calendar"}, {"jar", "application/java-archive"},
        {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"js", "text/javascript"},
        {"json", "application/json"}, {"jsonld", "application/ld+json"}, {"midi", "audio/midi"},
        {"mid", "audio/midi"}, {"mjs", "text/javascript"}, {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"}, {"mpeg", "video/mpeg"}, {"mpkg", "application/vnd.apple.installer+xml"},
        {"odp", "application/vnd.oasis.opendocument.presentation"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"oga", "audio/ogg"}, {"ogv", "video/ogg"}, {"ogx", "application/ogg"},
        {"opus", "audio/ogg"}, {"otf", "font/otf"}, {"png", "image/png"},
        {"pdf", "application/pdf"}, {"php", "application/x-httpd-php"}, {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"rar", "application/vnd.rar"}, {"rtf", "application/rtf"},
        {"sh", "application/x-sh"}, {"svg", "image/svg+xml"}, {"tar", "application/x-tar"},
        {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"ts", "video/mp2t"},
        {"ttf", "font/ttf"}, {"txt", "text/plain"}, {"vsd", "application/vnd.visio"},
        {"wav", "audio/wav"}, {"wasm", "application/wasm"}, {"weba", "audio/webm"},
        {"webm", "video/webm"}, {"webp", "image/webp"}, {"woff", "font/woff"},
        {"woff2", "font/woff2"}, {"xhtml", "application/xhtml+xml"}, {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"xml", "application/xml"}, {"xul", "application/vnd.mozilla.xul+xml"},
        {"zip", "application/zip"}, {"3gp", "video/3gpp"}, {"3g2", "video/3gpp2"},
        {"7z", "application/x-7z-compressed"},
    };
    return table;
}

// A decimal number of at most 64 bits, digits only.
std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string join(std::string_view base, std::string_view leaf) {
    std::string out(base);
    if (!out.ends_with('/')) out += '/';
    return out + std::string(leaf);
}

// The redirect address as the body of a JavaScript string, safe inside a
// script element too.
std::string script_string_body(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\x3c"; break;
            case '>': out += "\\x3e"; break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\x";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

ResAnswer text_answer(int status, std::string body) {
    return {status, {{"content-type", "text/plain"}}, std::move(body)};
}

ResAnswer serve_path(const std::string& path, std::optional<std::string_view> range, ProjectFiles& files) {
    if (!files.exists(path)) return text_answer(404, "Could not find file at " + path);
    const std::string type(mime_type(path));
    auto size = files.open(path);
    if (!size) return text_answer(500, "Failed to open at " + path);
    struct Closer {
        ProjectFiles& files;
        ~Closer() { files.close(); }
    } closer{files};
    const ByteRange asked = range ? read_range(*range, *size) : ByteRange{};
    switch (asked.kind) {
        case ByteRange::Kind::Unsatisfiable:
            return {416,
                    {{"content-type", type}, {"accept-ranges", "bytes"}, {"content-range", "bytes */" + std::to_string(*size)}},
                    {}};
        case ByteRange::Kind::Part: {
            auto bytes = files.read(asked.start, asked.end - asked.start + 1);
            if (!bytes) return text_answer(500, "Failed to read at " + path);
            return {206,
                    {{"content-type", type},
                     {"accept-ranges", "bytes"},
                     {"content-range", "bytes " + std::to_string(asked.start) + "-" + std::to_string(asked.end) + "/" +
                                           std::to_string(*size)}},
                    std::move(*bytes)};
        }
        case ByteRange::Kind::Whole: break;
    }
    if (*size > kMaxWholeAnswer) return text_answer(500, "File too large to serve whole at " + path);
    auto bytes = files.read(0, *size);
    if (!bytes) return text_answer(500, "Failed to read at " + path);
    return {200, {{"content-type", type}}, std::move(*bytes)};
}

}  // namespace

std::string_view mime_type(std::string_view path) {
    const std::string_view leaf = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    const auto dot = leaf.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
    auto it = mime_table().find(leaf.substr(dot + 1));
    return it == mime_table().end() ? "application/octet-stream" : it->second;
}

ByteRange read_range(std::string_view value, std::uint64_t size) {
    // One range of bytes as HTTP writes it; any other form (other units,
    // several ranges, stray characters) is ignored and the whole file served.
    constexpr std::string_view kUnit = "bytes=";
    if (!value.starts_with(kUnit)) return {};
    value.remove_prefix(kUnit.size());
    const auto dash = value.find('-');
    if (dash == std::string_view::npos) return {};
    const std::string_view first = value.substr(0, dash);
    const std::string_view last = value.substr(dash + 1);
    ByteRange range{ByteRange::Kind::Part};
    if (first.empty()) {
        auto suffix = decimal(last);
        if (!suffix) return {};
        if (*suffix == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable};
        range.start = size - std::min(*suffix, size);
        range.end = size - 1;
    } else {
        auto start = decimal(first);
        if (!start) return {};
        auto end = last.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : decimal(last);
        if (!end) return {};
        if (*end < *start || *start >= size) return {ByteRange::Kind::Unsatisfiable};
        range.start = *start;
        range.end = std::min(*end, size - 1);
    }
    range.end = std::min(range.end, range.start + kMaxRangeAnswer - 1);
    return range;
}

ResAnswer serve_project_file(std::string_view url, std::optional<std::string_view> range, ProjectFiles& files) {
    // host and path as written: no decoding, no dot-segment removal.
    std::string_view rest = url;
    if (auto colon = rest.find(':'); colon != std::string_view::npos) rest.remove_prefix(colon + 1);
    rest = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
    std::string_view host, path;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto end = std::min(rest.find('/'), rest.size());
        std::string_view authority = rest.substr(0, end);
        path = end < rest.size() ? rest.substr(end) : std::string_view("/");
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        host = authority.substr(0, std::min(authority.rfind(':'), authority.size()));
    } else {
        path = rest;
    }
    const std::string relative = std::string(host) + std::string(path);
    const std::string candidate = join("res://", relative);
    // Addresses that would leave the resource file system: an empty host
    // (the path would be absolute) and ".." as any segment, between slashes
    // or backslashes, which the engine may also take as separators.
    bool escapes = host.empty();
    for (std::size_t at = 0; at <= relative.size() && !escapes;) {
        const auto next = std::min(relative.find_first_of("/\\", at), relative.size());
        escapes = relative.substr(at, next - at) == "..";
        at = next + 1;
    }
    if (escapes) return text_answer(404, "Could not find file at " + candidate);
    if (files.exists(candidate)) return serve_path(candidate, range, files);
    const std::string index = join(candidate, "index.html");
    if (!files.exists(index)) return serve_path(candidate, range, files);
    if (path.ends_with('/')) return serve_path(index, range, files);
    const std::string address = "res://" + std::string(host) + std::string(path) + "/";
    return {200,
            {{"content-type", "text/html"}},
            "<!DOCTYPE html><html><head><script>location.replace(\"" + script_string_body(address) +
                "\")</script></head></html>"};
}

}  // namespace zembrook::webview
