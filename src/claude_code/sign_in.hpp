#pragma once
// The Claude Code sign-in and the status it answers with.
//
// The sign-in runs the agent's own "auth login" under the supervised runner
// with this program's executable as the agent's BROWSER: the copy the agent
// starts to "open" the sign-in page only leaves the address in a page file
// (sign_in_page_helper). The page file is looked at on every tick of the
// runner; a good address goes to the page and to the person's browser, and a
// relay on ::1 is started for its callback (sign_in_relay). When the agent
// has ended, its "auth status" says whether the person is signed in. One
// sign-in runs at a time; a cancel, or the program's exit, ends it.
//
// What it does today, until the rest of the Claude Code area lands:
// - the agent is the first regular file "claude" in PATH's absolute folders
//   or in ~/.local/bin whose "--version" prints a version; probes are not
//   cached, so every search starts each candidate once;
// - the agent's standard input is the null device, and its output is read
//   once it has ended (standard output's lines, then standard error's);
// - no refusal is read from the agent's output, no models list is asked for
//   and no newer version is known: the status says `models` [], `refusal`
//   null and has no `update`;
// - no product events are recorded for a sign-in, so who cancelled one is
//   not kept either.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "claude_code/sign_in_relay.hpp"
#include "codec/record.hpp"

namespace zembrook::claude_code {

// The agent's environment: name -> value, names as spelled.
using ChildEnv = std::map<std::string, std::string>;

// From "NAME=value" entries in the environment's order: entries that are
// not UTF-8, have an empty name or a name with "=", are left out, and so
// are the variables of this program ("ZEMBROOK_"), of the vendor's API
// ("ANTHROPIC_") and of a Claude Code session that started us ("CLAUDECODE",
// "CLAUDE_PID", "CLAUDE_AGENT_SDK...", "CLAUDE_CODE_..." except
// "CLAUDE_CODE_GIT_BASH_PATH" and "CLAUDE_CODE_USE_..."), names compared in
// ASCII upper case. A later duplicate replaces an earlier one.
ChildEnv claude_code_child_env(std::span<const std::string> entries);
// The same over this process's environment.
ChildEnv claude_code_child_env();

// The version a "--version" run printed: the first word of its first
// non-blank line when it reads digits "." digits "." digit...
std::optional<std::string> read_claude_code_version(std::string_view stdout_text);

struct ClaudeCodeCommand {
    std::filesystem::path path;
    std::string version;
};
std::optional<ClaudeCodeCommand> locate_claude_code(const ChildEnv& env);

// Terminal escapes and control characters dropped (tab kept).
std::string strip_terminal_controls(std::string_view text);
// The last CR-separated segment with something in it, stripped and without
// trailing white space; nullopt when there is none.
std::optional<std::string> clean_terminal_line(std::string_view line);
// Trimmed, and cut to `limit` characters with "…" as the last one.
std::string shorten_text(std::string_view text, std::size_t limit);

struct ClaudeCodeAuthStatus {
    std::optional<std::string> auth_method;
    std::optional<std::string> subscription;
    std::optional<std::string> email;
    bool signed_in = false;
};

// "auth status" within 20 s. Errors begin "claude_code_auth_status_failed:".
Result<ClaudeCodeAuthStatus> read_claude_code_auth_status(const std::filesystem::path& command, const ChildEnv& env,
                                                          const std::optional<std::filesystem::path>& working_folder);

struct ClaudeCodeModel {
    std::string id;
    std::string label;
    bool is_default = false;
    std::optional<std::string> description;
    std::vector<std::string> effort_levels;
    std::optional<std::string> resolved_model;
};
ZEMBROOK_RECORD(ClaudeCodeModel, codec::required<&R::id>("id"), codec::required<&R::label>("label"),
                codec::required<&R::is_default>("isDefault"), codec::optional_null<&R::description>("description"),
                codec::required<&R::effort_levels>("effortLevels"),
                codec::optional_null<&R::resolved_model>("resolvedModel"));
ZEMBROOK_RECORD_IN_SOURCE(ClaudeCodeModel);

struct ClaudeCodeStatus {
    bool installed = false;
    std::optional<std::string> version;
    std::optional<bool> signed_in;
    std::optional<std::string> auth_method;
    std::optional<std::string> subscription;
    std::optional<std::string> email;
    std::vector<ClaudeCodeModel> models;
    std::optional<std::string> refusal;
    bool chosen = false;
    std::string install_command;
    std::string install_shell = "Terminal";
    std::string install_guide_url;
};
ZEMBROOK_RECORD(ClaudeCodeStatus, codec::required<&R::installed>("installed"),
                codec::optional_null<&R::version>("version"), codec::optional_null<&R::signed_in>("signedIn"),
                codec::optional_null<&R::auth_method>("authMethod"),
                codec::optional_null<&R::subscription>("subscription"), codec::optional_null<&R::email>("email"),
                codec::required<&R::models>("models"), codec::optional_null<&R::refusal>("refusal"),
                codec::required<&R::chosen>("chosen"), codec::required<&R::install_command>("installCommand"),
                codec::required<&R::install_shell>("installShell"),
                codec::required<&R::install_guide_url>("installGuideUrl"));
ZEMBROOK_RECORD_IN_SOURCE(ClaudeCodeStatus);

ClaudeCodeStatus not_installed_status(const std::filesystem::path& data_folder);
// The auth status of the found command; a "sign-in-expired" marker makes a
// signed-in person count as signed out.
Result<ClaudeCodeStatus> build_claude_code_status(const ClaudeCodeCommand& command, const ChildEnv& env,
                                                  const std::filesystem::path& data_folder);

inline constexpr std::chrono::seconds kSignInLimit{600};

// Runs one sign-in (blocks up to `limit`; a worker's job). `watch` follows
// the page file: its done state tells whether an address reached the page,
// and its relay is stopped when the agent has ended. `hand_to_page` answers
// whether the page took the address. Errors: "claude_code_sign_in_failed:
// already_running", "claude_code_not_installed", "claude_code_sign_in_failed:"
// and an error kind, ":browser_path", ":page_path", "claude_code_sign_in_
// cancelled", "claude_code_sign_in_timed_out", the auth status's errors,
// "claude_code_sign_in_failed:" and the agent's last line, or
// "claude_code_sign_in_failed".
Result<ClaudeCodeStatus> run_claude_code_sign_in(const std::filesystem::path& data_folder,
                                                 const std::filesystem::path& own_executable, PageWatch& watch,
                                                 const std::function<bool(const std::string&)>& hand_to_page,
                                                 std::chrono::seconds limit = kSignInLimit);

// Asks a running sign-in to end within a tick of the runner; nothing
// happens when none runs. Who asked is not kept: it would only go into the
// sign-in's product event, which is not recorded yet.
void cancel_claude_code_sign_in();

// The program's exit: cancels a running sign-in and waits up to `limit`,
// looking every 50 ms, for it to end; false when it still runs.
bool stop_claude_code_sign_in(std::chrono::milliseconds limit);

}  // namespace zembrook::claude_code
