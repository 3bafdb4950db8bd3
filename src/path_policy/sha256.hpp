#pragma once
// A running SHA-256 digest, for content that passes through in chunks.

#include <cstddef>
#include <memory>
#include <string>

namespace zembrook {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(const void* data, std::size_t size);
    // 64 lowercase hex digits of everything so far; the state stays usable.
    std::string hex() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lowercase hex of bytes.
std::string hex_lower(const unsigned char* data, std::size_t size);

}  // namespace zembrook
