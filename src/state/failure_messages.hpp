#pragma once
// The sentences people read when a director turn fails or is refused, looked
// up by the failure's public code in the document built into the program
// (director-failure-messages.json). Lookups run only on failures, so the
// document is parsed anew on each call and no parsed copy is kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook {

// The built-in document's text.
std::string_view director_failure_messages_document();

// The sentence for an error text ("code", "code:detail" or "code;detail");
// an unknown code gives the sentence of local_director_unavailable. A message
// refused as too long gets its own sentence when `about_user_message` is set
// and the trimmed message is over 20,000 bytes.
std::string lookup_director_failure_message(std::string_view error, bool about_user_message,
                                            std::size_t message_bytes);

// The sentence for a turn on a connected ChatGPT account, or none.
std::optional<std::string> lookup_connected_account_failure_message(std::string_view error);

}  // namespace zembrook
