#pragma once
// The cloud service's answer to whether the website's install page already
// did its work for the download key the program came with
// (GET "/v1/desktop/install-page?dk=<key>"). When it did not, start-up opens
// the page itself.

#include <string_view>

#include "codec/record.hpp"

namespace zembrook {

struct InstallPageAnswer {
    bool skip_page = false;  // absent: false; null is refused
};
ZEMBROOK_RECORD(InstallPageAnswer, defaulted<&R::skip_page>("skipPage"));
ZEMBROOK_RECORD_IN_SOURCE(InstallPageAnswer);

// Whether the reply says the page need not be opened: a status of 200 to 299
// and a body that reads with `skipPage` true. Anything else is a no.
bool install_page_done(int status, std::string_view body);

}  // namespace zembrook
