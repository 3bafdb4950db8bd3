#include "engines/received_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook::engines {
namespace {

constexpr std::string_view kWriteFailed = "received_extensions_write_failed:";

std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string_view trim(std::string_view text) { return trim_whitespace(text); }

// A double-quoted GDScript or config string of the text.
std::string gd_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
    return out;
}

template <class T>
bool read_value(int fd, std::uint64_t& at, T& value) {
    if (!read_exact_at(fd, at, &value, sizeof value)) return false;
    at += sizeof value;
    return true;
}

std::optional<std::string> read_game_file(const ProjectRootHandle& game, const std::filesystem::path& pack,
                                          std::string_view relative) {
    if (auto bytes = read_rooted_file(game, relative, kExtensionTextMaxBytes)) return std::move(*bytes);
    return read_game_pack_file(pack, relative);
}

}  // namespace

std::optional<std::string> normalize_game_relative_path(std::string_view path) {
    for (unsigned char c : path) {
        if (c == '\\' || c == ':' || c == '"' || c < 32 || c == 127) return std::nullopt;
    }
    // Control characters from U+0080 to U+009F, as UTF-8 (C2 80 .. C2 9F).
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (static_cast<unsigned char>(path[i]) == 0xC2 && static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(path[i + 1]) <= 0x9F)
            return std::nullopt;
    return fold_relative_path(path);
}

bool is_linux_library_key(std::string_view key) {
    bool names_linux = false;
    for (auto part : split(key, '.')) {
        if (part == "linux" || part == "linuxbsd") names_linux = true;
        for (std::string_view other : {"windows", "macos", "android", "ios", "web", "arm64", "x86_32", "arm32", "rv64",
                                       "wasm32", "ppc64", "ppc32"})
            if (part == other) return false;
    }
    return names_linux;
}

std::optional<std::string> read_game_pack_file(const std::filesystem::path& pack, std::string_view relative) {
    UniqueFd fd(::open(pack.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto pack_size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t at = 0;
    char magic[4];
    std::uint32_t format = 0, major = 0, minor = 0, patch = 0, flags = 0, count = 0;
    std::uint64_t file_base = 0, directory = 0;
    if (!read_exact_at(fd.get(), 0, magic, 4) || std::memcmp(magic, "GDPC", 4) != 0) return std::nullopt;
    at = 4;
    if (!read_value(fd.get(), at, format) || !read_value(fd.get(), at, major) || !read_value(fd.get(), at, minor) ||
        !read_value(fd.get(), at, patch))
        return std::nullopt;
    if (format != 2 && format != 3) return std::nullopt;
    if (!read_value(fd.get(), at, flags) || !read_value(fd.get(), at, file_base)) return std::nullopt;
    // An encrypted index cannot be read without the game's key.
    if ((flags & 1U) != 0) return std::nullopt;
    if (format == 3 && !read_value(fd.get(), at, directory)) return std::nullopt;
    at += 16 * sizeof(std::uint32_t);
    if (format == 3) at = directory;
    if (!read_value(fd.get(), at, count) || count > kPackMaxEntries) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        if (!read_value(fd.get(), at, length) || length > kPackMaxPathBytes) return std::nullopt;
        std::string name(length, '\0');
        if (!read_exact_at(fd.get(), at, name.data(), length)) return std::nullopt;
        at += length;
        name.resize(std::strlen(name.c_str()));  // the stored name is padded with zeros
        std::uint64_t offset = 0, size = 0;
        std::uint32_t entry_flags = 0;
        if (!read_value(fd.get(), at, offset) || !read_value(fd.get(), at, size)) return std::nullopt;
        at += 16;  // MD5
        if (!read_value(fd.get(), at, entry_flags)) return std::nullopt;
        std::string_view path = name;
        if (path.starts_with("res://")) path.remove_prefix(6);
        if (path != relative) continue;
        if ((entry_flags & 1U) != 0) return std::nullopt;  // encrypted
        const std::uint64_t begin = file_base + offset;
        const std::uint64_t take = std::min<std::uint64_t>(size, kPackFileMaxBytes);
        if (begin > pack_size || take > pack_size - begin) return std::nullopt;
        std::string bytes(static_cast<std::size_t>(take), '\0');
        if (!read_exact_at(fd.get(), begin, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

Result<std::vector<std::string>> prepare_received_run_extensions(const ProjectRootHandle& game,
                                                                 const std::filesystem::path& pack,
                                                                 std::string_view prefix) {
    std::vector<std::string> listed{std::string(kRuntimeExtension)};
    std::string lists;
    if (auto own = read_rooted_file(game, ".godot/extension_list.cfg", kExtensionTextMaxBytes)) lists = *own;
    lists += '\n';
    if (auto packed = read_game_pack_file(pack, ".godot/extension_list.cfg")) lists += utf8_lossy(*packed);
    for (auto raw : split(lists, '\n')) {
        auto line = trim(raw);
        if (line.size() < 6 || !line.starts_with("res://")) continue;
        if (std::find(listed.begin(), listed.end(), line) == listed.end()) listed.emplace_back(line);
    }

    std::vector<std::pair<std::string, std::string>> loaded;  // listed path, absolute copy path
    for (const auto& entry : listed) {
        std::string_view rest = entry;
        while (rest.starts_with("res://")) rest.remove_prefix(6);
        auto relative = normalize_game_relative_path(rest);
        if (!relative || relative->empty()) continue;
        auto bytes = read_game_file(game, pack, *relative);
        if (!bytes) continue;
        const std::string text = utf8_lossy(*bytes);
        const auto slash = relative->rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : relative->substr(0, slash);

        std::string copy;
        std::string section;
        bool usable = false;
        auto lines = split(text, '\n');
        if (text.ends_with('\n')) lines.pop_back();  // the end of the last line, not a line
        for (auto raw : lines) {
            std::string_view line = raw;
            if (line.ends_with('\r')) line.remove_suffix(1);
            auto trimmed = trim(line);
            if (trimmed.starts_with('[')) section = std::string(trimmed);
            if (section == "[dependencies]") continue;
            std::string out(line);
            if (section == "[libraries]" && !trimmed.empty() && trimmed.front() != '#' && trimmed.front() != ';' &&
                trimmed.front() != '[') {
                auto eq = line.find('=');
                if (eq != std::string_view::npos) {
                    auto key = trim(line.substr(0, eq));
                    auto value = trim(line.substr(eq + 1));
                    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                        value = value.substr(1, value.size() - 2);
                    const bool absolute = value.starts_with('/') || value.starts_with('\\') ||
                                          value.find(":/") != std::string_view::npos ||
                                          value.find(":\\") != std::string_view::npos;
                    if (!absolute) {
                        std::string library = value.starts_with("res://") ? std::string(value.substr(6))
                                              : folder.empty()             ? std::string(value)
                                                                           : folder + "/" + std::string(value);
                        if (auto normal = normalize_game_relative_path(library)) {
                            out = std::string(key) + " = " + gd_quoted(std::string(prefix) + "/" + *normal);
                            if (is_linux_library_key(key) && read_rooted_file_identity(game, *normal)) usable = true;
                        }
                    }
                }
            }
            copy += out;
            copy += '\n';
        }
        if (!usable) continue;
        const std::string target = std::string(kReceivedRunFolder) + "/extensions/" + *relative;
        if (auto written = write_rooted_file_atomic(game, target, copy, AtomicWriteMode::Replace); !written)
            return fail(std::string(kWriteFailed) + written.error());
        loaded.emplace_back(entry, std::string(prefix) + "/" + target);
    }
    if (loaded.empty()) return std::vector<std::string>{};

    std::string script = "extends Node\n\n\nconst EXTENSIONS := [\n";
    for (const auto& [listed_path, copy_path] : loaded)
        script += "\t[" + gd_quoted(listed_path) + ", " + gd_quoted(copy_path) + "],\n";
    script +=
        "]\n\n\nfunc _init() -> void:\n"
        "\tfor extension in EXTENSIONS:\n"
        "\t\tif GDExtensionManager.is_extension_loaded(extension[0]):\n"
        "\t\t\tcontinue\n"
        "\t\tvar status := GDExtensionManager.load_extension(extension[1])\n"
        "\t\tif status != GDExtensionManager.LOAD_STATUS_OK and status != GDExtensionManager.LOAD_STATUS_ALREADY_LOADED:\n"
        "\t\t\tpush_error(\"zembrook: %s did not load (status %d)\" % [extension[0], status])\n";
    if (auto written = write_rooted_file_atomic(game, kReceivedLoaderScript, script, AtomicWriteMode::Replace); !written)
        return fail(std::string(kWriteFailed) + written.error());
    std::vector<std::string> result;
    for (auto& [listed_path, copy_path] : loaded) result.push_back(listed_path);
    return result;
}

std::filesystem::path find_stage_addon_source(const std::filesystem::path& base, std::string_view name) {
    std::error_code error;
    const auto installed = base / "stage-addons" / std::string(name);
    if (auto found = std::filesystem::canonical(installed, error); !error) return found;
    // In a checkout of the repository the add-ons sit among the placeholders.
    const auto development = base / "resources" / "placeholders" / std::string(name);
    if (auto found = std::filesystem::canonical(development, error); !error) return found;
    return installed;
}

}  // namespace zembrook::engines
