#pragma once
// The managed application state, as command bodies below the application
// layer see it. Start-up (src/app) builds the one concrete state, derived from
// this class, in its setup hook and places it under the window shell's
// management; the dispatcher hands it to every command that takes `AppState`.
// An area whose bodies need more of it adds a pure virtual accessor here and
// the application's state implements it, so dependencies keep running
// downwards.

#include <filesystem>

namespace zembrook {

class AppState {
public:
    virtual ~AppState() = default;

    // local-state-v1.sqlite3: every blocking job opens its own connection here.
    virtual std::filesystem::path local_db_path() const = 0;
    // The program's data folder.
    virtual std::filesystem::path data_folder() const = 0;
    // Some chat has a director turn running (the registry of running turns is
    // not empty).
    virtual bool has_running_turns() const = 0;
};

}  // namespace zembrook
