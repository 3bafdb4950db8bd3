#pragma once
// What start-up and lifecycle does when the page or the account changes
// something outside the window: a product event the page reports without a
// signature, and the outside agents' stage access after a session check
// found the account signed out.

#include <filesystem>
#include <optional>
#include <string_view>

#include "account/account_records.hpp"
#include "base/result.hpp"
#include "codec/json.hpp"
#include "director/stage_host.hpp"

namespace zembrook::lifecycle {

// A catalogued name only ("event_not_unsigned"); "desktop.first_conversation_shown"
// sets the first-conversation mark whatever follows. The properties are
// rebuilt for the name, kept in the outbox and handed to
// `track_desktop_event_now`, which answers whether the event reached the
// service: until the sender exists it never does, so the answer is
// "event_not_sent" while the event waits in the outbox. Blocks on the
// database.
Status report_unsigned_desktop_event(const std::filesystem::path& db_path, std::string_view name,
                                     codec::Json metadata);

// After a session check: when it gave a result saying the session is not
// signed in while an external stage host runs, stops that host (its failure
// goes to standard error as "external_stage_access_revoke_failed:<error>").
// No result (the check failed) or a signed-in session changes nothing. The
// session check command that calls this comes with the account area.
void revoke_external_stage_on_sign_out(director::ExternalStageState& stage,
                                       const std::optional<AccountStatus>& session_check);

}  // namespace zembrook::lifecycle
