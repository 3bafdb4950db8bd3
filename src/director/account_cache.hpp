#pragma once
// The director account as last fetched from the cloud service, with the
// time it was stored: one process-wide slot behind one lock, so reads
// between sign-in changes need not ask the service again.
//
// Least form today: nothing fetches the director account in this build, so
// nothing stores into the slot; clearing it (after a sign-in, a guest
// session or a sign-out) is what the account commands will call.

#include <chrono>
#include <optional>

#include "codec/json.hpp"

namespace zembrook::director {

struct CachedDirectorAccount {
    codec::Json account;
    std::chrono::system_clock::time_point stored_at;
};

void store_director_account_cache(codec::Json account);
std::optional<CachedDirectorAccount> cached_director_account();
// Drops the cached record, so the next read fetches the account afresh.
void clear_director_account_cache();

}  // namespace zembrook::director
