#pragma once
// How operating-system failures and child ends are written into error texts.

#include <string>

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

}  // namespace zembrook
