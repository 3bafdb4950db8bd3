#pragma once
// The cloud account's replies as the program reads them, and the account
// answers it gives the page.
//
// The guest-session reply is read strictly: a key the record does not know
// refuses the whole reply, so a changed service is refused rather than half
// read. The identity reply skips keys it does not know.

#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook {

// The body of the guest-session reply (POST "/v1/local-client/auth/guest").
// The reader checks shapes only; what the values must hold is checked by the
// guest sign-in before anything is stored.
struct GuestResponse {
    bool ok = false;
    bool created = false;
    std::string credential;
    bool activation_required = false;
    std::string activation_expires_at;  // RFC 3339
    std::string expires_at;             // RFC 3339
    std::string org_id;
    std::string clerk_user_id;
    std::string local_client_id;
    std::optional<std::string> first_run_arm;  // may be left off the array form too
};
ZEMBROOK_STRICT_RECORD(GuestResponse,
    required<&R::ok>("ok"),
    required<&R::created>("created"),
    required<&R::credential>("credential"),
    required<&R::activation_required>("activationRequired"),
    required<&R::activation_expires_at>("activationExpiresAt"),
    required<&R::expires_at>("expiresAt"),
    required<&R::org_id>("orgId"),
    required<&R::clerk_user_id>("clerkUserId"),
    required<&R::local_client_id>("localClientId"),
    defaulted<&R::first_run_arm>("firstRunArm"));
ZEMBROOK_RECORD_IN_SOURCE(GuestResponse);

// The largest guest-session reply body that is read.
inline constexpr std::size_t kGuestResponseLimit = 262144;

// Reads a guest-session reply body: "account_guest_response_too_large" for a
// body over the limit, "account_guest_response_invalid" for one that does
// not read (the reader's own text is dropped: nothing of such a reply is used).
Result<GuestResponse> read_guest_response(std::string_view body);

// The body of the identity reply (GET "/v1/local-client/auth/identity").
struct IdentityResponse {
    std::optional<std::string> email;
    std::optional<std::string> display_name;
    std::optional<std::string> image_url;
    bool guest = false;
    friend bool operator==(const IdentityResponse&, const IdentityResponse&) = default;
};
ZEMBROOK_RECORD(IdentityResponse,
    defaulted<&R::email>("email"),
    defaulted<&R::display_name>("displayName"),
    defaulted<&R::image_url>("imageUrl"),
    defaulted<&R::guest>("guest"));
ZEMBROOK_RECORD_IN_SOURCE(IdentityResponse);

// The answer of `account_identity`: the identity, tidied, and `unread` (only
// written when set) when the service could not be asked or its reply did not
// read.
struct IdentityAnswer {
    std::optional<std::string> email;
    std::optional<std::string> display_name;
    std::optional<std::string> image_url;
    bool guest = false;
    std::optional<bool> unread;  // written only as true
    friend bool operator==(const IdentityAnswer&, const IdentityAnswer&) = default;
};
// Named as the page knows the identity.
[[maybe_unused]] constexpr auto describe(const IdentityAnswer*) {
    using R = IdentityAnswer;
    using namespace codec::declare;
    return codec::record<IdentityAnswer>("IdentityResponse",
        optional_null<&R::email>("email"),
        optional_null<&R::display_name>("displayName"),
        optional_null<&R::image_url>("imageUrl"),
        required<&R::guest>("guest"),
        optional_omit<&R::unread>("unread"));
}

// The answer without a stored credential: nothing known, nothing failed.
IdentityAnswer signed_out_identity();
// The answer when the request failed, was refused or its body did not read.
IdentityAnswer unread_identity();
// The answer from a body that read: each text trimmed of white space at both
// ends, an empty one none.
IdentityAnswer tidy_identity(const IdentityResponse& body);
// The whole step from the reply's status and body: 200 to 299 and a body
// that reads gives the tidied identity, anything else the unread one.
IdentityAnswer identity_from_reply(int status, std::string_view body);

// The account status the account commands answer. Least form: only the key
// the page relies on; the sign-in fills in the rest when it is built.
struct AccountStatus {
    bool authenticated = false;  // a signed-in session is present
};
ZEMBROOK_RECORD(AccountStatus, required<&R::authenticated>("authenticated"));
ZEMBROOK_RECORD_IN_SOURCE(AccountStatus);

// Why the session check signed the person out; the page accepts no other.
enum class SignedOutReason { session_expired };
ZEMBROOK_ENUM(SignedOutReason, {SignedOutReason::session_expired, "account_session_expired"});

// `verify_account_session_state`.
struct AccountSessionState {
    AccountStatus status;
    std::optional<SignedOutReason> signed_out_reason;
};
ZEMBROOK_RECORD(AccountSessionState,
    required<&R::status>("status"),
    optional_null<&R::signed_out_reason>("signedOutReason"));
ZEMBROOK_RECORD_IN_SOURCE(AccountSessionState);

}  // namespace zembrook
