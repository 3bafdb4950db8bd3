#pragma once
// The "res" scheme's answers, free of WebKit and the engine: which engine
// path an address means, the type of a file, the byte range asked for, and
// the whole answer built over a small file interface.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrook::webview {

inline constexpr std::uint64_t kMaxRangeAnswer = 16ull << 20;   // bytes in one 206 answer
inline constexpr std::uint64_t kMaxWholeAnswer = 256ull << 20;  // bytes in one 200 answer

// The type of a file by the extension of its last segment.
std::string_view mime_type(std::string_view path);
inline constexpr std::size_t kMimeTypeCount = 79;

// The range a "range" header asks of a file of `size` bytes.
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // included
};
ByteRange read_range(std::string_view value, std::uint64_t size);

// The engine's file access, as the scheme uses it.
class ProjectFiles {
public:
    virtual ~ProjectFiles() = default;
    virtual bool exists(const std::string& path) = 0;
    // Opens `path` for reading; its length, or nothing when it cannot be opened.
    virtual std::optional<std::uint64_t> open(const std::string& path) = 0;
    // Reads `count` bytes from `start` of the open file; nothing on failure.
    virtual std::optional<std::string> read(std::uint64_t start, std::uint64_t count) = 0;
    virtual void close() = 0;
};

struct ResAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

ResAnswer serve_project_file(std::string_view url, std::optional<std::string_view> range, ProjectFiles& files);

}  // namespace zembrook::webview
