#pragma once
// Small picture files for the attachment tests: real PNG, JPEG and GIF bytes
// (the preview decodes them), and padded copies of a given size.

#include <cstdint>
#include <string>

namespace zembrook::test {

// A valid PNG of the given size, RGBA, every pixel the same colour.
std::string png_bytes(int width, int height);
// A valid baseline JPEG of the given size.
std::string jpeg_bytes(int width, int height);
// "GIF89a" and a minimal image, then padding up to `size` bytes.
std::string gif_bytes(std::size_t size);
// The picture's bytes followed by zeros up to `size` (decoders ignore the tail).
std::string padded(std::string bytes, std::size_t size);

}  // namespace zembrook::test
