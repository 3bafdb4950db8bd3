#include "account/account_records.hpp"

#include "base/utf8.hpp"

namespace zembrook {
namespace {

std::optional<std::string> tidy_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view trimmed = trim_whitespace(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

Result<GuestResponse> read_guest_response(std::string_view body) {
    if (body.size() > kGuestResponseLimit) return fail("account_guest_response_too_large");
    auto read = codec::read<GuestResponse>(body);
    if (!read) return fail("account_guest_response_invalid");
    return std::move(*read);
}

IdentityAnswer signed_out_identity() { return IdentityAnswer{}; }

IdentityAnswer unread_identity() {
    IdentityAnswer answer;
    answer.unread = true;
    return answer;
}

IdentityAnswer tidy_identity(const IdentityResponse& body) {
    return IdentityAnswer{tidy_text(body.email), tidy_text(body.display_name), tidy_text(body.image_url), body.guest,
                          std::nullopt};
}

IdentityAnswer identity_from_reply(int status, std::string_view body) {
    if (status < 200 || status > 299) return unread_identity();
    auto read = codec::read<IdentityResponse>(body);
    if (!read) return unread_identity();
    return tidy_identity(*read);
}

}  // namespace zembrook

// The codecs of the records account_records.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(GuestResponse);
ZEMBROOK_RECORD_CODEC(IdentityResponse);
ZEMBROOK_RECORD_CODEC(AccountStatus);
ZEMBROOK_RECORD_CODEC(AccountSessionState);
}  // namespace zembrook
