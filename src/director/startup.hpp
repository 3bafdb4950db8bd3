#pragma once
// What start-up and exit ask of the director: the turn engine's notifiers,
// the runtime warm-up, the app-opened event, and the least forms of the
// steps whose work comes with later areas (the AI notice, the recovery of
// turns, the folders of the .NET and C# tools, the Claude Code sign-in wait),
// each saying below what it does today.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zembrook {

// The turn engine's two notifiers: a running turn of a chat produced output,
// and a turn's note for the tune commands.
struct TurnNotifiers {
    std::function<void(const std::string& chat_id)> turn_streamed;
    std::function<void(const std::string& note)> tune_note;
};
void install_turn_notifiers(TurnNotifiers notifiers);
void notify_turn_streamed(const std::string& chat_id);

// Sends nothing and writes no marker: the one-time notice about AI on this
// machine goes out through the account's service client, which this build
// does not have.
void send_ai_on_machine_notice_once(const std::filesystem::path& data_folder);

// The body of "zembrook-runtime-warm": proves the director runtime so the
// first turn finds the proof made; a failure is written to standard error.
void warm_director_runtime(const std::filesystem::path& resources_folder, const std::filesystem::path& data_folder,
                           const std::filesystem::path& db_path);

// Finishes the history clean-up of chats deleted by a run that stopped
// before it (see chat_history.hpp); never fails the start.
Status recover_director_history(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

// The data folder of the .NET tools and of the C# agent tools, kept once
// (the first value stays) because start-up hands them over here. Nothing
// reads them yet: the agent disk and C# tools, which download the .NET SDK
// and build C# projects, will.
void remember_dotnet_data_folder(const std::filesystem::path& folder);
void remember_csharp_tools_data_folder(const std::filesystem::path& folder);
std::optional<std::filesystem::path> dotnet_data_folder();
std::optional<std::filesystem::path> csharp_tools_data_folder();

// Records "desktop.app_opened" when usage data is on (queue_app_opened of
// the telemetry). Never fails the caller.
void note_app_opened(const std::filesystem::path& db_path);

}  // namespace zembrook
