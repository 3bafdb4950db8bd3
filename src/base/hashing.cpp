#include "base/hashing.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    // Out of memory or a broken crypto library: nothing sensible to go on with.
    if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
        std::fputs("sha256_unavailable\n", stderr);
        std::abort();
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(state_->ctx, data, size);
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->ctx, digest.data(), &length);
    return digest;
}

Sha256Digest sha256_digest(std::string_view bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string hash_sha256_hex(std::string_view bytes) { return hex_lower(sha256_digest(bytes)); }

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256_digest(bytes)); }

void encode_hex_lower(std::string_view bytes, std::string& out) {
    append_hex_prefix(bytes, bytes.size(), out);
}

void encode_hex_lower(const Sha256Digest& digest, std::string& out) {
    encode_hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), out);
}

std::string hex_lower(const Sha256Digest& digest) {
    std::string out;
    out.reserve(64);
    encode_hex_lower(digest, out);
    return out;
}

void append_hex_prefix(std::string_view bytes, std::size_t count, std::string& out) {
    if (count > bytes.size()) count = bytes.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 0x0F]);
    }
}

std::string tag_with_path_hash(std::string_view name, const std::filesystem::path& path) {
    Sha256Digest digest = sha256_digest(utf8_lossy(path.native()));
    std::string out(name);
    out.push_back('-');
    append_hex_prefix(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), 4, out);
    return out;
}

bool is_lower_hex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool is_hex_any_case(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string base64_encode(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock takes an int length; larger inputs go in whole blocks.
    std::size_t in = 0, out = 0;
    constexpr std::size_t kChunk = 3 * (1u << 28);
    while (in < bytes.size()) {
        const std::size_t n = std::min(kChunk, bytes.size() - in);
        out += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + out),
                                                        reinterpret_cast<const unsigned char*>(bytes.data() + in),
                                                        static_cast<int>(n)));
        in += n;
    }
    text.resize(out);
    return text;
}

namespace {

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

Result<std::string> base64_decode_strict(std::string_view text, std::size_t max_text_bytes) {
    if (text.size() > max_text_bytes) return fail("base64_too_large");
    if (text.size() % 4 != 0) return fail("base64_invalid");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[at + i]);
            if (c == '=' && last && i >= 2) {
                v[i] = 0;
                ++padding;
                continue;
            }
            // A "=" anywhere but the tail, or a symbol after one, is a fault.
            if (padding > 0) return fail("base64_invalid");
            v[i] = base64_value(c);
            if (v[i] < 0) return fail("base64_invalid");
        }
        const std::uint32_t group = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                                    (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        // Bits the padding leaves unused must be zero: one text, one meaning.
        if (padding == 1 && (v[2] & 0x3) != 0) return fail("base64_invalid");
        if (padding == 2 && (v[1] & 0xf) != 0) return fail("base64_invalid");
        out.push_back(static_cast<char>((group >> 16) & 0xff));
        if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(group & 0xff));
    }
    return out;
}

}  // namespace zembrook
