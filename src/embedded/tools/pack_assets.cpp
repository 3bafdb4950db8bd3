// Build-time tool: packs the built web interface into the asset pack the
// program links as data, and turns the window icon into raw RGBA pixels.
//
//   zembrook_pack_assets pack <dist-folder> <out-file>
//   zembrook_pack_assets rgba <png-file> <out-file> <side>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "embedded/asset_pack.hpp"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& text) {
    std::cerr << "zembrook_pack_assets: " << text << "\n";
    std::exit(1);
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::string& bytes) {
    // Written aside and renamed, so an interrupted build never leaves half a pack.
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) die("cannot write " + tmp.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) die("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_sized(std::string& out, const std::string& bytes) {
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
}

std::string brotli(const std::string& input) {
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0) size = input.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                               reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        die("brotli compression failed");
    out.resize(size);
    return out;
}

std::string csp_sha256(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char b64[64] = {};
    int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// A document's first inline script (a bare "<script>", the boot document's
// theme script) is the one inline script the content policy admits, by this
// hash; empty when the document has none.
std::string first_inline_script_hash(const std::string& document) {
    constexpr std::string_view kOpen = "<script>";
    auto open = document.find(kOpen);
    if (open == std::string::npos) return {};
    auto body = open + kOpen.size();
    auto close = document.find("</script>", body);
    if (close == std::string::npos) return {};
    return csp_sha256(document.substr(body, close - body));
}

int pack(const fs::path& dist, const fs::path& out_file) {
    if (!fs::is_directory(dist)) die(dist.string() + " is not a folder; build the web interface first");
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        files.emplace_back("/" + fs::relative(entry.path(), dist).generic_string(), entry.path());
    }
    std::sort(files.begin(), files.end());
    if (std::none_of(files.begin(), files.end(), [](const auto& f) { return f.first == "/index.html"; }))
        die("the interface has no /index.html");
    std::string out(zembrook::embedded::kAssetPackMagic);
    put_u32(out, zembrook::embedded::kAssetPackVersion);
    put_u32(out, static_cast<std::uint32_t>(files.size()));
    for (const auto& [key, path] : files) {
        std::string bytes = read_all(path);
        bool script = key.ends_with(".js") || key.ends_with(".mjs");
        put_sized(out, key);
        put_sized(out, script ? csp_sha256(bytes) : key.ends_with(".html") ? first_inline_script_hash(bytes) : std::string());
        put_sized(out, brotli(bytes));
    }
    write_all(out_file, out);
    return 0;
}

int rgba(const fs::path& png_file, const fs::path& out_file, unsigned side) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png_file.c_str())) die("cannot read " + png_file.string());
    if (image.width != side || image.height != side)
        die(png_file.string() + " is not " + std::to_string(side) + " pixels square");
    image.format = PNG_FORMAT_RGBA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) die("cannot decode " + png_file.string());
    // The window icon is drawn fully opaque.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = static_cast<char>(0xFF);
    write_all(out_file, pixels);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "pack") return pack(args[1], args[2]);
    if (args.size() == 4 && args[0] == "rgba") return rgba(args[1], args[2], static_cast<unsigned>(std::stoul(args[3])));
    die("usage: pack <dist-folder> <out-file> | rgba <png-file> <out-file> <side>");
}
