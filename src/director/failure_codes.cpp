#include "director/failure_codes.hpp"

#include "codec/json.hpp"

namespace zembrook {

static_assert(kDirectorFailureCodeCount == 49);

std::string_view director_failure_code_text(DirectorFailureCode code) { return codec::variant_name(code); }

Result<DirectorFailureCode> match_director_failure_code(std::string_view word) {
    // Read as the word would be inside a failure line, so the refusal is the
    // reader's own text.
    return codec::read_value<DirectorFailureCode>(codec::Json(word));
}

}  // namespace zembrook
