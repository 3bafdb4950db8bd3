#pragma once
// SHA-256 digests and lower-case hexadecimal text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256_digest(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits. Two names for the same
// rule, kept because callers in different areas know them by these names.
std::string hash_sha256_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

// Appends each byte as two lower-case hexadecimal digits.
void encode_hex_lower(std::string_view bytes, std::string& out);
void encode_hex_lower(const Sha256Digest& digest, std::string& out);
std::string hex_lower(const Sha256Digest& digest);

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

// Strict standard Base64: the RFC 4648 alphabet with "+" and "/", "=" padding
// exactly as the length requires, nothing else inside, unused trailing bits
// zero. A text longer than `max_text_bytes` is refused before any decoding
// ("base64_too_large"), so a caller's memory is bounded by its cap; any other
// fault is "base64_invalid".
Result<std::string> base64_decode_strict(std::string_view text, std::size_t max_text_bytes);

// Whether the text is exactly `length` hexadecimal digits: lower case only
// ("0"-"9", "a"-"f"), or either case.
bool is_lower_hex(std::string_view text, std::size_t length);
bool is_hex_any_case(std::string_view text, std::size_t length);

// Like encode_hex_lower for at most the first `count` bytes.
void append_hex_prefix(std::string_view bytes, std::size_t count, std::string& out);

// The name, "-", and the first 4 bytes of the SHA-256 of the path's text as
// 8 hexadecimal digits: a short, stable tag for a folder.
std::string tag_with_path_hash(std::string_view name, const std::filesystem::path& path);

// A running SHA-256 for data that arrives in pieces (files, streams).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Ends the hash; the object must not be updated afterwards.
    Sha256Digest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zembrook
