#pragma once
// What start-up and exit ask of the director: the turn engine's notifiers,
// the runtime warm-up, the recovery of history an earlier process left, the
// data folder of the .NET and C# tools, and the Claude Code sign-in wait.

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

// Sends the one-time notice about AI on this machine unless
// "ai-on-machine-v1.sent" is in the data folder.
void send_ai_on_machine_notice_once(const std::filesystem::path& data_folder);

// The body of "zembrook-runtime-warm": proves the director runtime so the
// first turn finds the proof made; a failure is written to standard error.
void warm_director_runtime(const std::filesystem::path& resources_folder, const std::filesystem::path& data_folder,
                           const std::filesystem::path& db_path);

// Settles director turns an earlier process left running. Errors:
// "local_director_history_startup_recovery_failed:…".
Status recover_director_history(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

// The data folder of the .NET tools and of the C# agent tools (the first value stays).
void remember_dotnet_data_folder(const std::filesystem::path& folder);
void remember_csharp_tools_data_folder(const std::filesystem::path& folder);
std::optional<std::filesystem::path> dotnet_data_folder();
std::optional<std::filesystem::path> csharp_tools_data_folder();

// Waits up to `limit` for a running Claude Code sign-in to end; true when
// none runs or it ended.
bool wait_for_claude_code_sign_in(std::chrono::milliseconds limit);

// Records "desktop.app_opened" when it is due.
void note_app_opened(const std::filesystem::path& db_path);

// Repairs project folders whose renumbering was cut short. This build never
// renumbers project folders, so there is nothing to repair.
void heal_project_folder_renumbering(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

}  // namespace zembrook
