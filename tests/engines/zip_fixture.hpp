#pragma once
// Small hand-made zips for the unpacking tests: every header field is ours
// to set, so a test can write what no honest zip tool would (names that
// climb, links, devices, sizes that lie).

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zembrook::test {

struct ZipItem {
    std::string name;
    std::string content;
    std::uint32_t unix_mode = S_IFREG | 0644;   // S_IFLNK, S_IFIFO, S_IFDIR ...
    bool deflate = false;
    std::optional<std::uint32_t> declared_size;  // the size the headers claim
    std::uint16_t flags = 0;                     // general purpose bits (0x800: the name is UTF-8)
    std::optional<std::string> local_name;       // another name in the local header than in the directory
};

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

inline std::string raw_deflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string make_zip(const std::vector<ZipItem>& items) {
    std::string body, directory;
    for (const auto& item : items) {
        const std::string stored = item.deflate ? raw_deflate(item.content) : item.content;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(item.content.data()), static_cast<uInt>(item.content.size())));
        const std::uint32_t size = item.declared_size.value_or(static_cast<std::uint32_t>(item.content.size()));
        const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
        const std::uint32_t method = item.deflate ? 8 : 0;
        const std::string& local_name = item.local_name.value_or(item.name);
        body += "PK\x03\x04";
        put16(body, 20);
        put16(body, item.flags);
        put16(body, method);
        put16(body, 0);
        put16(body, 0x21);
        put32(body, crc);
        put32(body, static_cast<std::uint32_t>(stored.size()));
        put32(body, size);
        put16(body, static_cast<std::uint32_t>(local_name.size()));
        put16(body, 0);
        body += local_name;
        body += stored;

        directory += "PK\x01\x02";
        put16(directory, 0x0314);  // made by Unix, so the mode bits count
        put16(directory, 20);
        put16(directory, item.flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(stored.size()));
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(item.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, item.unix_mode << 16);
        put32(directory, offset);
        directory += item.name;
    }
    std::string out = body + directory;
    out += "PK\x05\x06";
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(items.size()));
    put16(out, static_cast<std::uint32_t>(items.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, static_cast<std::uint32_t>(body.size()));
    put16(out, 0);
    return out;
}

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
    std::ofstream(path, std::ios::binary) << make_zip(items);
}

}  // namespace zembrook::test
