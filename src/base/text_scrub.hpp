#pragma once
// Short-text scrubbing for logs, reports and product events: error codes,
// one-line summaries, credential and path removal. Pure functions, linear in
// the length of their input; callers cut large logs first (read_file_tail).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrook {

// The prefix of the service's own keys (four lower-case letters and an
// underscore), which redact_tokens treats as credentials.
inline constexpr std::string_view kServiceKeyPrefix = "zmbk_";

// The code of an error text: the snake_case text before the first ":"
// (1 to 96 characters of a-z, 0-9, "_" and ".", starting with a letter), or
// "other" when there is none.
std::string_view extract_error_code(std::string_view error);

// Runs of white space become one space; the result is trimmed.
std::string collapse_whitespace(std::string_view text);


// Credential-like words (service keys, GitHub tokens, provider secret keys,
// long hexadecimal or mixed-case words) become "[token]".
std::string redact_tokens(std::string_view text, std::string_view service_key_prefix = kServiceKeyPrefix);

// A text as one scrubbed line of at most 240 characters for reports and
// events; nothing when no text remains.
std::optional<std::string> summarize_to_one_line(std::string_view text);

// The word rule of one-line summaries over a text whose white space is
// already collapsed: e-mail addresses become "[email]", credentials
// "[token]", and any word still holding a path separator "[path]".
std::string scrub_summary_words(std::string_view collapsed);


// Whether the text carries an engine error marker "ERROR:" at the start of a
// line, optionally after words in capitals ("SCRIPT ERROR:", "USER ERROR:").
bool find_error_marker(std::string_view text);

}  // namespace zembrook
