#pragma once
// How operating-system failures and child ends are written into error texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook {

// "<message> (os error N)", with the untranslated message: the window shell
// calls setlocale, after which strerror would answer in the person's language
// and texts that callers match on would change.
std::string os_error_text(int errnum);

// os_error_text of the current errno.
std::string last_os_error();

// A child's end as a wait status renders it: "exit status: 1", or
// "signal: 9 (SIGKILL)" with " (core dumped)" when the kernel dumped core.
std::string exit_status_text(int wait_status);

// The plain description of the kind an error number belongs to ("entity not
// found", "permission denied", ...), the wording callers put after a code
// when the number itself would mean nothing to the person. Numbers without a
// kind of their own answer "uncategorized error".
std::string_view os_error_kind_text(int errnum);

// The number after "(os error " in a text (as os_error_text writes it),
// when it carries one.
std::optional<std::int64_t> os_error_number(std::string_view error);

}  // namespace zembrook
