#pragma once
// The closed word sets of the coordinator's failure line: its `event`, its
// `code` and its `lifecycleDisposition`. Each reads as a JSON text (or an
// object of one key naming the word, with null as its value) compared
// exactly, case included; any other word is refused with the reader's
// unknown-variant error, which lists the accepted words in this order.
//
// The failure codes are also the codes of the turn's failure record: the
// interface, the chat record and telemetry match on these words, so the
// table below is the one list of them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook {

enum class DirectorFailureCode : std::uint8_t {
    rate_limited,
    usage_limit_reached,
    message_too_large,
    chat_too_long,
    model_context_too_small,
    local_model_too_slow,
    local_model_template_unsupported,
    cancelled,
    action_not_available,
    action_failed,
    authorization_lost,
    unavailable,
    openrouter_key_invalid,
    openrouter_no_credit,
    openai_key_invalid,
    openai_no_credit,
    anthropic_key_invalid,
    anthropic_no_credit,
    anthropic_refused,
    deepseek_key_invalid,
    deepseek_no_credit,
    own_key_rate_limited,
    own_key_request_too_large,
    reply_cut_off,
    prompt_refused,
    chatgpt_model_refused,
    chatgpt_signed_out,
    chatgpt_codex_not_included,
    chatgpt_workspace_no_credits,
    chatgpt_model_needs_update,
    chatgpt_unreachable,
    offline,
    turn_looping,
    turn_timed_out,
    claude_code_not_installed,
    claude_code_signed_out,
    claude_code_plan_required,
    claude_code_usage_limit,
    claude_code_tools_missing,
    claude_code_unavailable,
    claude_code_rate_limited,
    claude_code_overloaded,
    claude_code_server_error,
    claude_code_credits_required,
    claude_code_account_on_hold,
    claude_code_verification_required,
    claude_code_outdated,
    claude_code_invalid_request,
    model_unavailable
};
ZEMBROOK_ENUM(DirectorFailureCode,
    {DirectorFailureCode::rate_limited, "local_director_rate_limited"},
    {DirectorFailureCode::usage_limit_reached, "local_director_usage_limit_reached"},
    {DirectorFailureCode::message_too_large, "local_director_message_too_large"},
    {DirectorFailureCode::chat_too_long, "local_director_chat_too_long"},
    {DirectorFailureCode::model_context_too_small, "local_director_model_context_too_small"},
    {DirectorFailureCode::local_model_too_slow, "local_director_local_model_too_slow"},
    {DirectorFailureCode::local_model_template_unsupported, "local_director_local_model_template_unsupported"},
    {DirectorFailureCode::cancelled, "local_director_cancelled"},
    {DirectorFailureCode::action_not_available, "local_director_action_not_available"},
    {DirectorFailureCode::action_failed, "local_director_action_failed"},
    {DirectorFailureCode::authorization_lost, "local_director_authorization_lost"},
    {DirectorFailureCode::unavailable, "local_director_unavailable"},
    {DirectorFailureCode::openrouter_key_invalid, "local_director_openrouter_key_invalid"},
    {DirectorFailureCode::openrouter_no_credit, "local_director_openrouter_no_credit"},
    {DirectorFailureCode::openai_key_invalid, "local_director_openai_key_invalid"},
    {DirectorFailureCode::openai_no_credit, "local_director_openai_no_credit"},
    {DirectorFailureCode::anthropic_key_invalid, "local_director_anthropic_key_invalid"},
    {DirectorFailureCode::anthropic_no_credit, "local_director_anthropic_no_credit"},
    {DirectorFailureCode::anthropic_refused, "local_director_anthropic_refused"},
    {DirectorFailureCode::deepseek_key_invalid, "local_director_deepseek_key_invalid"},
    {DirectorFailureCode::deepseek_no_credit, "local_director_deepseek_no_credit"},
    {DirectorFailureCode::own_key_rate_limited, "local_director_own_key_rate_limited"},
    {DirectorFailureCode::own_key_request_too_large, "local_director_own_key_request_too_large"},
    {DirectorFailureCode::reply_cut_off, "local_director_reply_cut_off"},
    {DirectorFailureCode::prompt_refused, "local_director_prompt_refused"},
    {DirectorFailureCode::chatgpt_model_refused, "local_director_chatgpt_model_refused"},
    {DirectorFailureCode::chatgpt_signed_out, "local_director_chatgpt_signed_out"},
    {DirectorFailureCode::chatgpt_codex_not_included, "local_director_chatgpt_codex_not_included"},
    {DirectorFailureCode::chatgpt_workspace_no_credits, "local_director_chatgpt_workspace_no_credits"},
    {DirectorFailureCode::chatgpt_model_needs_update, "local_director_chatgpt_model_needs_update"},
    {DirectorFailureCode::chatgpt_unreachable, "local_director_chatgpt_unreachable"},
    {DirectorFailureCode::offline, "local_director_offline"},
    {DirectorFailureCode::turn_looping, "local_director_turn_looping"},
    {DirectorFailureCode::turn_timed_out, "local_director_turn_timed_out"},
    {DirectorFailureCode::claude_code_not_installed, "local_director_claude_code_not_installed"},
    {DirectorFailureCode::claude_code_signed_out, "local_director_claude_code_signed_out"},
    {DirectorFailureCode::claude_code_plan_required, "local_director_claude_code_plan_required"},
    {DirectorFailureCode::claude_code_usage_limit, "local_director_claude_code_usage_limit"},
    {DirectorFailureCode::claude_code_tools_missing, "local_director_claude_code_tools_missing"},
    {DirectorFailureCode::claude_code_unavailable, "local_director_claude_code_unavailable"},
    {DirectorFailureCode::claude_code_rate_limited, "local_director_claude_code_rate_limited"},
    {DirectorFailureCode::claude_code_overloaded, "local_director_claude_code_overloaded"},
    {DirectorFailureCode::claude_code_server_error, "local_director_claude_code_server_error"},
    {DirectorFailureCode::claude_code_credits_required, "local_director_claude_code_credits_required"},
    {DirectorFailureCode::claude_code_account_on_hold, "local_director_claude_code_account_on_hold"},
    {DirectorFailureCode::claude_code_verification_required, "local_director_claude_code_verification_required"},
    {DirectorFailureCode::claude_code_outdated, "local_director_claude_code_outdated"},
    {DirectorFailureCode::claude_code_invalid_request, "local_director_claude_code_invalid_request"},
    {DirectorFailureCode::model_unavailable, "local_director_model_unavailable"});

inline constexpr std::size_t kDirectorFailureCodeCount = codec::kDescription<DirectorFailureCode>.names.size();

// The code's word, such as "local_director_rate_limited".
std::string_view director_failure_code_text(DirectorFailureCode code);

// The code a word names, compared exactly; any other word gives the
// unknown-variant error listing every code.
Result<DirectorFailureCode> match_director_failure_code(std::string_view word);

// `event`: the line is a failed turn's, and nothing else.
enum class CoordinatorFailureEvent : std::uint8_t { local_desktop_director_turn_failed };
ZEMBROOK_ENUM(CoordinatorFailureEvent,
    {CoordinatorFailureEvent::local_desktop_director_turn_failed, "local_desktop_director_turn_failed"});

// `lifecycleDisposition`: whether the coordinator's lifecycle stays open
// after the failure or is to be closed.
enum class CoordinatorLifecycleDisposition : std::uint8_t { preserve, close };
ZEMBROOK_ENUM(CoordinatorLifecycleDisposition,
    {CoordinatorLifecycleDisposition::preserve, "preserve"},
    {CoordinatorLifecycleDisposition::close, "close"});

}  // namespace zembrook
