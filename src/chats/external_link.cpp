#include "chats/external_link.hpp"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/utf8.hpp"

namespace zembrook::chats {
namespace {

constexpr std::string_view kUnparseable = "external_link_refused:unparseable";

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

bool in_c0_set(unsigned char c) { return c < 0x20 || c > 0x7e; }
bool in_fragment_set(unsigned char c) { return in_c0_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'; }
bool in_special_query_set(unsigned char c) {
    return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}
bool in_path_set(unsigned char c) {
    return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '^' ||
           c == '`' || c == '{' || c == '}';
}

std::string percent_encode(std::string_view text, bool (*in_set)(unsigned char)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (in_set(c)) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool is_forbidden_domain_code_point(unsigned char c) {
    if (c <= 0x20 || c == 0x7f) return true;
    for (char f : std::string_view("#%/:<>?@[\\]^|"))
        if (c == static_cast<unsigned char>(f)) return true;
    return false;
}

// One IPv4 part: decimal, 0x hex or 0 octal; none when it is not a number.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int d = hex_value(c);
        if (d < 0 || d >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        if (value > 0xffffffffULL * 256) value = 0xffffffffULL * 256;  // saturate; too large either way
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    for (;;) {
        auto end = text.find(sep, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return parts;
}

// A host whose last label is a number is an IPv4 address (or no host at all).
bool ends_in_a_number(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

Result<std::string> parse_ipv4(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail(std::string(kUnparseable));
    std::vector<std::uint64_t> numbers;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return fail(std::string(kUnparseable));
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail(std::string(kUnparseable));
    const std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail(std::string(kUnparseable));
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xff) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// "[...]": eight 16-bit pieces, "::" once, an IPv4 tail; written back in the
// shortest form (the longest run of two or more zero pieces as "::").
Result<std::string> parse_ipv6(std::string_view text) {
    std::array<std::uint32_t, 8> pieces{};
    int index = 0;
    int compress = -1;
    std::size_t at = 0;
    auto bad = [] { return fail(std::string(kUnparseable)); };
    if (text.starts_with(':')) {
        if (!text.starts_with("::")) return bad();
        at = 2;
        compress = ++index;
    }
    while (at < text.size()) {
        if (index == 8) return bad();
        if (text[at] == ':') {
            if (compress >= 0) return bad();
            ++at;
            compress = ++index;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && at < text.size() && hex_value(text[at]) >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(hex_value(text[at]));
            ++at;
            ++length;
        }
        if (at < text.size() && text[at] == '.') {
            if (length == 0 || index > 6) return bad();
            at -= length;
            auto v4 = split(text.substr(at), '.');
            if (v4.size() != 4) return bad();
            std::uint32_t address = 0;
            for (auto part : v4) {
                if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos ||
                    (part.size() > 1 && part[0] == '0'))
                    return bad();
                const int n = std::stoi(std::string(part));
                if (n > 255) return bad();
                address = address * 256 + static_cast<std::uint32_t>(n);
            }
            pieces[static_cast<std::size_t>(index++)] = address >> 16;
            pieces[static_cast<std::size_t>(index++)] = address & 0xffff;
            at = text.size();
            break;
        }
        if (length == 0) return bad();
        if (at < text.size()) {
            if (text[at] != ':') return bad();
            ++at;
            if (at == text.size()) return bad();
        }
        pieces[static_cast<std::size_t>(index++)] = value;
    }
    if (compress >= 0) {
        int swaps = index - compress;
        index = 7;
        while (index != 0 && swaps > 0) {
            std::swap(pieces[static_cast<std::size_t>(index)], pieces[static_cast<std::size_t>(compress + swaps - 1)]);
            --index;
            --swaps;
        }
    } else if (index != 8) {
        return bad();
    }
    // The longest run of zero pieces (at least two) is written "::".
    int best = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[static_cast<std::size_t>(j)] == 0) ++j;
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::uint32_t v = pieces[static_cast<std::size_t>(i)];
        std::string hex;
        do {
            hex.insert(hex.begin(), kHex[v & 0xf]);
            v >>= 4;
        } while (v != 0);
        out += hex;
        if (i != 7) out += ":";
    }
    return out + "]";
}

Result<std::string> parse_host(std::string_view input) {
    if (input.empty()) return fail(std::string(kUnparseable));
    if (input.front() == '[') {
        if (input.back() != ']') return fail(std::string(kUnparseable));
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    const std::string decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) return fail(std::string(kUnparseable));
    std::string ascii;
    bool all_ascii = true;
    for (char c : decoded)
        if (static_cast<unsigned char>(c) >= 0x80) all_ascii = false;
    if (all_ascii && decoded.find("xn--") == std::string::npos && ascii_lower(decoded).find("xn--") == std::string::npos) {
        ascii = ascii_lower(decoded);
    } else {
        char* out = nullptr;
        if (idn2_to_ascii_8z(decoded.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
            return fail(std::string(kUnparseable));
        ascii = ascii_lower(out);
        idn2_free(out);
    }
    if (ascii.empty()) return fail(std::string(kUnparseable));
    for (char c : ascii)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail(std::string(kUnparseable));
    if (ends_in_a_number(ascii)) return parse_ipv4(ascii);
    return ascii;
}

bool is_single_dot(std::string_view s) { return s == "." || ascii_lower(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
    const std::string l = ascii_lower(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

}  // namespace

Result<std::string> check_external_link(std::string_view text) {
    std::string_view trimmed = trim_whitespace(text);
    // Leading and trailing C0 controls and spaces go; tabs and line breaks
    // inside are dropped, as browsers do.
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= 0x20) trimmed.remove_prefix(1);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 0x20) trimmed.remove_suffix(1);
    std::string input;
    for (char c : trimmed)
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

    const auto colon = input.find(':');
    if (colon == std::string::npos || colon == 0 || !is_ascii_letter(static_cast<unsigned char>(input[0])))
        return fail(std::string(kUnparseable));
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = input[i];
        if (!is_ascii_letter(static_cast<unsigned char>(c)) && !is_ascii_digit(static_cast<unsigned char>(c)) &&
            c != '+' && c != '-' && c != '.')
            return fail(std::string(kUnparseable));
    }
    const std::string scheme = ascii_lower(std::string_view(input).substr(0, colon));
    // Another scheme needs no further parsing to be refused, except that a
    // web scheme without a valid authority is no URL at all.
    if (!is_special(scheme) || scheme == "file") return fail("external_link_refused:scheme");

    std::string_view rest = std::string_view(input).substr(colon + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    const auto authority_end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    bool credentials = false;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (authority.empty()) return fail(std::string(kUnparseable));
        const auto colon_in = userinfo.find(':');
        const bool has_password = colon_in != std::string_view::npos;
        const std::string_view user = userinfo.substr(0, colon_in);
        credentials = !user.empty() || has_password;
    }
    std::string_view host_text = authority;
    std::string port;
    const auto bracket = authority.rfind(']');
    const auto port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
        host_text = authority.substr(0, port_colon);
        std::string_view digits = authority.substr(port_colon + 1);
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) return fail(std::string(kUnparseable));
        if (!digits.empty()) {
            std::uint64_t value = 0;
            for (char d : digits) {
                value = value * 10 + static_cast<std::uint64_t>(d - '0');
                if (value > 65535) return fail(std::string(kUnparseable));
            }
            if (value != (scheme == "https" ? 443u : scheme == "ftp" ? 21u : 80u)) port = std::to_string(value);
        }
    }
    // A web address without a host does not parse at all.
    auto host = TRY(parse_host(host_text));
    if (scheme != "https") return fail("external_link_refused:scheme");
    if (host.empty()) return fail("external_link_refused:host");
    if (credentials) return fail("external_link_refused:credentials");

    // Path, query and fragment.
    std::string_view fragment_text, query_text, path_text = rest;
    bool has_query = false, has_fragment = false;
    if (const auto hash = path_text.find('#'); hash != std::string_view::npos) {
        fragment_text = path_text.substr(hash + 1);
        path_text = path_text.substr(0, hash);
        has_fragment = true;
    }
    if (const auto q = path_text.find('?'); q != std::string_view::npos) {
        query_text = path_text.substr(q + 1);
        path_text = path_text.substr(0, q);
        has_query = true;
    }
    std::string path_slashes(path_text);
    for (char& c : path_slashes)
        if (c == '\\') c = '/';
    std::vector<std::string> segments;
    if (!path_slashes.empty()) {
        auto parts = split(std::string_view(path_slashes).substr(1), '/');
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            if (is_double_dot(parts[i])) {
                if (!segments.empty()) segments.pop_back();
                if (last) segments.emplace_back();
            } else if (is_single_dot(parts[i])) {
                if (last) segments.emplace_back();
            } else {
                segments.push_back(percent_encode(parts[i], in_path_set));
            }
        }
    }
    std::string out = "https://" + host;
    if (!port.empty()) out += ":" + port;
    if (segments.empty()) out += "/";
    for (const auto& s : segments) out += "/" + s;
    if (has_query) {
        out += '?';
        out += percent_encode(query_text, in_special_query_set);
    }
    if (has_fragment) {
        out += '#';
        out += percent_encode(fragment_text, in_fragment_set);
    }
    return out;
}

}  // namespace zembrook::chats
