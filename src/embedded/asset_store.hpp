#pragma once
// The web interface's files, compiled into the program Brotli-compressed,
// and the answer the app scheme gives for one request path.
//
// The build packs app/dist-desktop into one blob (see asset_pack.hpp) that is
// linked as read-only data; the store only points into it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zembrook::embedded {

enum class HashKind { script, style };

struct CspHash {
    HashKind kind = HashKind::script;
    std::string source;  // "'sha256-<base64>'"
};

struct StoredAsset {
    std::string_view key;                  // "/index.html"
    std::span<const std::uint8_t> stored;  // one Brotli stream
};

class AssetStore {
public:
    // Reads a pack blob (asset_pack.hpp). The blob must outlive the store.
    static Result<AssetStore> from_pack(std::span<const std::uint8_t> pack);
    // The store linked into this program.
    static const AssetStore& embedded();

    // The served bytes of a file, or nothing when the key is unknown or its
    // stream is damaged.
    std::optional<std::string> read(std::string_view key) const;
    // Every file with its stored bytes, in key order.
    const std::vector<StoredAsset>& files() const { return files_; }
    // The global script hashes followed by the document's inline one.
    std::vector<CspHash> script_hashes(std::string_view document_key) const;

    // The content policy the document is served with: scripts only from the
    // app origin and the document's own hashed inline script, no child
    // frames, no plug-ins, no other base.
    std::string content_security_policy(std::string_view document_key) const;

private:
    std::vector<StoredAsset> files_;
    std::vector<CspHash> global_hashes_;
    std::vector<std::pair<std::string_view, CspHash>> document_hashes_;
};

struct AssetAnswer {
    int status = 200;
    std::string content_type;
    std::string body;
    std::string content_security_policy;  // documents only; empty otherwise
};

// The app scheme's answer for a request path (the URL's path, still
// percent-encoded): an existing file with its type, any other path with the
// document, or status 500 when the document itself cannot be read.
AssetAnswer answer_asset_request(const AssetStore& store, std::string_view url_path);

// The served type of a file from its bytes and path.
std::string asset_content_type(std::string_view path, std::string_view bytes);

// Percent-decodes a URL path; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Brotli-decompresses one whole stream; nothing when damaged or cut short.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace zembrook::embedded
