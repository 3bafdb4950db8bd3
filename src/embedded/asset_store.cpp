#include "embedded/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "embedded/asset_pack.hpp"

extern "C" const unsigned char zembrook_asset_pack_start[];
extern "C" const unsigned char zembrook_asset_pack_end[];

namespace zembrook::embedded {
namespace {

class PackReader {
public:
    explicit PackReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> u32() {
        if (bytes_.size() - at_ < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[at_ + i];
        at_ += 4;
        return v;
    }
    std::optional<std::span<const std::uint8_t>> take(std::size_t n) {
        if (bytes_.size() - at_ < n) return std::nullopt;
        auto out = bytes_.subspan(at_, n);
        at_ += n;
        return out;
    }
    std::optional<std::span<const std::uint8_t>> sized() {
        auto n = u32();
        if (!n) return std::nullopt;
        return take(*n);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Result<AssetStore> AssetStore::from_pack(std::span<const std::uint8_t> pack) {
    PackReader reader(pack);
    auto magic = reader.take(4);
    if (!magic || as_text(*magic) != kAssetPackMagic) return fail("asset_pack_invalid:bad magic");
    auto version = reader.u32();
    if (!version || *version != kAssetPackVersion) return fail("asset_pack_invalid:unknown version");
    auto count = reader.u32();
    if (!count) return fail("asset_pack_invalid:no count");
    AssetStore store;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto key = reader.sized();
        auto hash = key ? reader.sized() : std::nullopt;
        auto data = hash ? reader.sized() : std::nullopt;
        if (!data) return fail("asset_pack_invalid:entry " + std::to_string(i) + " cut short");
        store.files_.push_back({as_text(*key), *data});
        if (hash->empty()) continue;
        if (as_text(*key).ends_with(".html"))
            store.document_hashes_.emplace_back(as_text(*key), CspHash{HashKind::script, std::string(as_text(*hash))});
        else
            store.global_hashes_.push_back({HashKind::script, std::string(as_text(*hash))});
    }
    auto by_key = [](const StoredAsset& a, const StoredAsset& b) { return a.key < b.key; };
    if (!std::is_sorted(store.files_.begin(), store.files_.end(), by_key))
        return fail("asset_pack_invalid:keys out of order");
    return store;
}

const AssetStore& AssetStore::embedded() {
    // The pack is produced by the build from the interface it just built; a
    // broken one is a broken build, not an input error.
    static const AssetStore store = [] {
        std::span<const std::uint8_t> pack(zembrook_asset_pack_start,
                                           static_cast<std::size_t>(zembrook_asset_pack_end - zembrook_asset_pack_start));
        auto parsed = AssetStore::from_pack(pack);
        if (!parsed) std::abort();
        return std::move(*parsed);
    }();
    return store;
}

std::optional<std::string> AssetStore::read(std::string_view key) const {
    auto it = std::lower_bound(files_.begin(), files_.end(), key,
                               [](const StoredAsset& a, std::string_view k) { return a.key < k; });
    if (it == files_.end() || it->key != key) return std::nullopt;
    return brotli_decompress(it->stored);
}

std::vector<CspHash> AssetStore::script_hashes(std::string_view document_key) const {
    auto hashes = global_hashes_;
    for (const auto& [key, hash] : document_hashes_)
        if (key == document_key) hashes.push_back(hash);
    return hashes;
}

std::string AssetStore::content_security_policy(std::string_view document_key) const {
    // Child frames of the same origin (srcdoc, blob:) would reach the
    // command surface through the parent's objects: no screen has one.
    std::string script_src = "script-src 'self'";
    for (const auto& [key, hash] : document_hashes_)
        if (key == document_key) script_src += " " + hash.source;
    return script_src + "; frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'self'; form-action 'none'";
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    out.reserve(stream.size());
    std::array<std::uint8_t, 4096> input{};
    std::array<std::uint8_t, 4096> output{};
    std::size_t consumed = 0;
    std::size_t available_in = 0;
    const std::uint8_t* next_in = input.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    for (;;) {
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (consumed == stream.size()) break;  // ended early
            std::size_t n = std::min(input.size(), stream.size() - consumed);
            std::memcpy(input.data(), stream.data() + consumed, n);
            consumed += n;
            available_in = n;
            next_in = input.data();
        }
        std::size_t available_out = output.size();
        std::uint8_t* next_out = output.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::string percent_decode_lossy(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    // Replace each maximal invalid UTF-8 subsequence with U+FFFD.
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = s[i];
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < len && i + j < n; ++j) {
            unsigned char b = s[i + j];
            unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
        }
        if (j == len) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += j;
        }
    }
    return out;
}

namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The start of an HTML document as browsers sniff it: a known tag after
// leading white space, followed by a blank or ">".
bool looks_like_html(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    while (!bytes.empty() && (bytes[0] == ' ' || bytes[0] == '\t' || bytes[0] == '\n' || bytes[0] == '\r' ||
                              bytes[0] == '\f'))
        bytes.remove_prefix(1);
    static constexpr std::string_view kTags[] = {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",
                                                 "<div", "<font", "<table", "<a", "<style", "<title", "<b",
                                                 "<body", "<br", "<p", "<!--"};
    for (auto tag : kTags) {
        if (!starts_with_ci(bytes, tag)) continue;
        if (bytes.size() == tag.size()) continue;
        char next = bytes[tag.size()];
        if (next == ' ' || next == '>') return true;
    }
    return false;
}

std::optional<std::string_view> sniff_signature(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.starts_with("wOF2")) return "application/font-woff";
    if (bytes.starts_with("wOFF")) return "application/font-woff";
    if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\x00\x00\x01\x00", 4))
        return "image/vnd.microsoft.icon";
    if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    if (looks_like_html(bytes)) return "text/html";
    return std::nullopt;
}

std::string_view type_by_extension(std::string_view path) {
    auto dot = path.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    struct Row {
        std::string_view ext, type;
    };
    static constexpr Row kTypes[] = {
        {"css", "text/css"},        {"less", "text/css"},
        {"sass", "text/css"},       {"styl", "text/css"},
        {"csv", "text/csv"},        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},  {"mjs", "text/javascript"},
        {"json", "application/json"}, {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},       {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"}, {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    for (const auto& row : kTypes)
        if (row.ext == ext) return row.type;
    return "text/html";
}

}  // namespace

std::string asset_content_type(std::string_view path, std::string_view bytes) {
    if (!path.ends_with(".svg")) {
        if (auto signature = sniff_signature(bytes)) return std::string(*signature);
    }
    return std::string(type_by_extension(path));
}

AssetAnswer answer_asset_request(const AssetStore& store, std::string_view url_path) {
    if (url_path.ends_with('/')) url_path.remove_suffix(1);
    std::string path = percent_decode_lossy(url_path);
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);
    std::string key = path.starts_with('/') ? path : "/" + path;

    std::optional<std::string> bytes;
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        bytes = store.read(candidate);
        if (bytes) break;
    }
    if (!bytes) return {500, "text/plain", "asset not found: " + path, {}};
    auto type = asset_content_type(path, *bytes);
    // Every path without a file of its own is answered with the document.
    std::string policy = type.starts_with("text/html") ? store.content_security_policy("/index.html") : std::string();
    return {200, std::move(type), std::move(*bytes), std::move(policy)};
}

}  // namespace zembrook::embedded
