#pragma once
// The one scanner behind every removal of local file paths from texts. It
// finds where a path starts (absolute "/", home-relative "~/", drive "C:\" or
// "C:/", UNC "\\server", a "file:/" address) and where it ends, and passes over
// what must stay (Godot "res://" and "user://" paths, web addresses,
// placeholder folders such as "<engine>/"), each as a small policy says. The
// redactors of the areas are such policies: local paths in texts that leave
// the machine (base/local_path_redaction), tool output of a release export
// (export/export_line_scrub), path words of editor reports
// (editor/editor_host_paths). Each scan is one pass, linear in the length of
// the text; a redacted text is at most `marker.size()` times as long as the
// original.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zembrook {

// Where a path may begin.
enum class PathBoundary : unsigned char {
    // At the start of the text or after a character no path holds
    // (`is_path_word_char`).
    character,
    // At the start of a word (words are separated by white space), past the
    // word's opening characters (`PathPolicy::word_openers`).
    word,
};

// Where a path ends.
enum class PathEnd : unsigned char {
    // At the closer of the opening character just before the path
    // (`PathPolicy::openers`) when the text holds one after the path;
    // otherwise at the end of the text, less what the policy keeps.
    closer_or_text_end,
    // At the next white space, less the closing characters
    // (`PathPolicy::word_closers`) that end the word; never inside the
    // path's own start.
    word_end,
};

struct PathPolicy {
    // What stands in for each path.
    std::string_view marker;

    // Where paths start. "/", drive paths and "file:/" are paths under every
    // policy; home-relative and UNC paths only where named.
    PathBoundary boundary = PathBoundary::character;
    bool home_relative = false;
    bool unc = false;
    // With character boundaries, a drive path may also start after a path
    // character that is not an ASCII letter or digit ("_C:\x", "éC:/x").
    bool drive_after_path_char = false;
    // With word boundaries, the characters that may open a word before its
    // path (quotes, brackets); they stay before the marker.
    std::string_view word_openers;

    // Where paths end.
    PathEnd end = PathEnd::closer_or_text_end;
    // closer_or_text_end: the characters whose closer ends a path that
    // follows them; a bracket ("(", "<", "[", "{") closes with its pair, any
    // other character with itself.
    std::string_view openers;
    // closer_or_text_end: a drive path that follows none of the openers ends
    // before a character no Windows file name may hold ('?*:"<>|').
    bool drive_ends_at_reserved = false;
    // closer_or_text_end: a text that ends in " (os error N)" keeps it.
    bool keep_os_error = false;
    // word_end: the characters that may close a word after its path
    // (quotes, brackets, punctuation); they stay after the marker.
    std::string_view word_closers;

    // What stays where a path could start: a Godot path's scheme ("res://",
    // "user://") and the kept prefixes are passed over and the scan goes on
    // after them; with word boundaries their whole word stays.
    bool keep_godot_paths = false;
    std::span<const std::string_view> kept_prefixes;
    // With character boundaries, a web address ("scheme://host", any scheme
    // but "file") stays up to white space, a character no web address holds
    // ('"<>\^`{|}') or the closer of the opening character before it; the
    // scan goes on there.
    bool keep_web_addresses = false;
};

// A path's place in a text: bytes [begin, end).
struct PathSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const PathSpan&) const = default;
};

// The first path at or after `from` (the start of a character, as 0 and
// where an earlier path ended are) under the policy; nothing when the rest of
// the text holds none. With word boundaries a `from` inside a word looks from
// the next word on.
std::optional<PathSpan> find_local_path(std::string_view text, std::size_t from, const PathPolicy& policy);

// Where a path ends under the policy's end rule, given where its body (what
// follows its start "/", "C:\", "file:" and the like) begins, the character
// just before the path and whether it is a drive path.
std::size_t find_path_end(std::string_view text, std::size_t body, std::optional<char32_t> before, bool drive,
                          const PathPolicy& policy);

// The text with every path the policy finds replaced by its marker.
std::string redact_paths(std::string_view text, const PathPolicy& policy);

}  // namespace zembrook
