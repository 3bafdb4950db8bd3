// Feeds arbitrary bytes to every path redactor and to the scanner under
// them: none may crash, each path found must lie inside the text and after
// the one before it, and no redacted text may grow beyond one marker per
// byte of the original.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/local_path_redaction.hpp"
#include "base/path_scan.hpp"
#include "base/text_scrub.hpp"
#include "base/utf8.hpp"
#include "editor/editor_host_paths.hpp"
#include "export/export_line_scrub.hpp"

namespace {

using namespace zembrook;

constexpr std::string_view kPlaceholders[] = {"<engine>/", "<support>/"};
constexpr PathPolicy kPolicies[] = {
    {.marker = "[p]", .unc = true, .openers = "\"'(<[{", .drive_ends_at_reserved = true, .keep_os_error = true,
     .keep_godot_paths = true, .keep_web_addresses = true},
    {.marker = "[p]", .drive_after_path_char = true, .openers = "\"',;|(<[{", .keep_godot_paths = true},
    {.marker = "[p]", .boundary = PathBoundary::word, .home_relative = true, .unc = true, .word_openers = "\"'([{",
     .end = PathEnd::word_end, .word_closers = "\"')]},.;:", .kept_prefixes = kPlaceholders},
    {.marker = "[p]", .boundary = PathBoundary::word, .openers = "\"'(", .keep_os_error = true},
    {.marker = "[p]", .end = PathEnd::word_end, .word_closers = ".,", .keep_web_addresses = true},
};

void check(bool ok) {
    if (!ok) std::abort();
}

void check_grows_at_most(std::string_view in, const std::string& out, std::size_t marker) {
    check(out.size() <= marker * in.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const PathPolicy& policy : kPolicies) {
        std::size_t from = 0;
        while (auto path = find_local_path(text, from, policy)) {
            check(path->begin >= from && path->begin < path->end && path->end <= text.size());
            from = path->end;
        }
        check_grows_at_most(text, redact_paths(text, policy), policy.marker.size());
    }

    check_grows_at_most(text, redact_local_paths(text), 6);
    check_grows_at_most(text, redact_local_paths_in_line(text), 6);
    check_grows_at_most(text, scrub_export_line(text), 15);
    check_grows_at_most(text, join_lines_with_bars(text), 15);
    check_grows_at_most(text, redact_path_words(text), 6);
    for (std::size_t start : {std::size_t{0}, size / 2, size + 1}) {
        for (std::optional<char32_t> before : {std::optional<char32_t>{}, std::optional<char32_t>{U'('},
                                               std::optional<char32_t>{U','}, std::optional<char32_t>{U'é'}}) {
            std::size_t end = find_path_end_delimiter(text, start, before);
            check(end <= size && end >= std::min(start, size));
        }
    }

    // The one-line summaries hold at most their 240 and 200 characters.
    std::string valid = utf8_lossy(text);
    if (auto summary = summarize_to_one_line(valid)) check(char_count(*summary) <= 240);
    const std::vector<FolderSubstitution> folders = {{"/opt/godot", "<engine>"}, {"/home/ann/.zb", "<support>"}};
    if (auto summary = extract_panic_summary(valid, folders)) check(char_count(*summary) <= 200);
    return 0;
}
