#include "director/account_cache.hpp"

#include <mutex>

namespace zembrook::director {
namespace {

std::mutex cache_lock;  // guards cached
std::optional<CachedDirectorAccount> cached;

}  // namespace

void store_director_account_cache(codec::Json account) {
    std::lock_guard guard(cache_lock);
    cached = CachedDirectorAccount{std::move(account), std::chrono::system_clock::now()};
}

std::optional<CachedDirectorAccount> cached_director_account() {
    std::lock_guard guard(cache_lock);
    return cached;
}

void clear_director_account_cache() {
    std::lock_guard guard(cache_lock);
    cached.reset();
}

}  // namespace zembrook::director
