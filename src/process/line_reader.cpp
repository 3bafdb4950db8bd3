#include "process/line_reader.hpp"

#include <cerrno>
#include <cstdlib>

#include "base/os_error.hpp"

namespace zembrook {

Result<std::optional<std::string>> read_trimmed_line(std::FILE* input) {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    errno = 0;
    ssize_t n = getline(&buffer, &capacity, input);
    int error = errno;
    std::string line = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    std::free(buffer);
    if (n < 0) {
        if (std::ferror(input)) return fail(os_error_text(error ? error : EIO));
        return std::optional<std::string>{};
    }
    if (line.ends_with('\n')) {
        line.pop_back();
        if (line.ends_with('\r')) line.pop_back();
    }
    return std::optional<std::string>(std::move(line));
}

}  // namespace zembrook
