#include "play_packs/install_page_answer.hpp"

namespace zembrook {

bool install_page_done(int status, std::string_view body) {
    if (status < 200 || status > 299) return false;
    auto answer = codec::read<InstallPageAnswer>(body);
    return answer && answer->skip_page;
}

}  // namespace zembrook

// The codecs of the records install_page_answer.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(InstallPageAnswer);
}  // namespace zembrook
