#include "state/time_and_ids.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

namespace zembrook {

SystemTime now_utc() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

std::string rfc3339_utc(SystemTime instant) {
    using namespace std::chrono;
    auto since_epoch = instant.time_since_epoch();
    auto seconds = floor<std::chrono::seconds>(since_epoch);
    auto nanos = (since_epoch - seconds).count();
    std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm parts{};
    gmtime_r(&whole, &parts);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                                   parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    if (nanos == 0) {
    } else if (nanos % 1000000 == 0) {
        text += fmt::format(".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
        text += fmt::format(".{:06}", nanos / 1000);
    } else {
        text += fmt::format(".{:09}", nanos);
    }
    return text + "+00:00";
}

std::string now_rfc3339_utc() { return rfc3339_utc(now_utc()); }

namespace {

std::array<unsigned char, 16> random_uuid_bytes() {
    std::array<unsigned char, 16> bytes{};
    // Without randomness no identifier can be trusted to be unique.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) std::abort();
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

}  // namespace

std::string new_uuid_v4_simple() {
    std::string text;
    for (unsigned char b : random_uuid_bytes()) text += fmt::format("{:02x}", b);
    return text;
}

std::string new_uuid_v4() {
    std::string simple = new_uuid_v4_simple();
    return simple.substr(0, 8) + "-" + simple.substr(8, 4) + "-" + simple.substr(12, 4) + "-" + simple.substr(16, 4) +
           "-" + simple.substr(20);
}

}  // namespace zembrook
