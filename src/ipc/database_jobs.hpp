#pragma once
// The shape of every command whose work touches the local database: one job
// on a blocking thread that obtains AppState, opens a connection of its own,
// runs the operation and closes the connection whatever the outcome.

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/result.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_work.hpp"
#include "state/local_db.hpp"

namespace zembrook::ipc {

// Jobs run only after setup has managed AppState; its absence is a broken
// invariant of the program, not bad input.
inline AppState& managed_state_of(AppHandle& app) {
    AppState* state = app.managed_state();
    if (!state) {
        std::fputs("command job: AppState is not managed\n", stderr);
        std::abort();
    }
    return *state;
}

// `operation` takes the connection (sql::Connection&) and answers a Result<T>.
template <class T, class Operation>
Result<T> with_database(AppHandle& app, Operation operation) {
    return run_blocking<T>([&app, operation = std::move(operation)]() mutable -> Result<T> {
        auto db = TRY(open_local_state_db(managed_state_of(app).local_db_path()));
        return operation(db);
    });
}

}  // namespace zembrook::ipc
