#pragma once
// The answers that the cloud account, GitHub and version-control commands hand
// to the page. The page reads keys by name; each record is written compact,
// keys in declaration order, with null or nothing for an absent value as the
// field says.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.hpp"

namespace zembrook::codec {

struct GitHubAccount {
    std::string login;
    std::uint64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> avatar_url;
};
ZEMBROOK_RECORD(GitHubAccount,
    required<&R::login>("login"),
    required<&R::id>("id"),
    optional_null<&R::name>("name"),
    optional_null<&R::avatar_url>("avatarUrl"));
ZEMBROOK_RECORD_IN_SOURCE(GitHubAccount);

// `github_status`.
struct GitHubStatusAnswer {
    bool connected = false;
    std::optional<GitHubAccount> account;
};
ZEMBROOK_RECORD(GitHubStatusAnswer, required<&R::connected>("connected"), optional_omit<&R::account>("account"));
ZEMBROOK_RECORD_IN_SOURCE(GitHubStatusAnswer);

// `github_connect_start`: the first step of GitHub's device authorisation.
struct GitHubDeviceCodeAnswer {
    std::string user_code;
    std::string verification_uri;
    std::uint64_t interval = 0;
    std::uint64_t expires_in = 0;
};
ZEMBROOK_RECORD(GitHubDeviceCodeAnswer,
    required<&R::user_code>("userCode"),
    required<&R::verification_uri>("verificationUri"),
    required<&R::interval>("interval"),
    required<&R::expires_in>("expiresIn"));
ZEMBROOK_RECORD_IN_SOURCE(GitHubDeviceCodeAnswer);

// `github_connect_poll`: tagged by `state`; the factories give each state its keys.
struct GitHubConnectPoll {
    std::string state;
    std::optional<std::uint64_t> interval;
    std::optional<GitHubAccount> account;

    static GitHubConnectPoll pending(std::uint64_t interval) { return {"pending", interval, std::nullopt}; }
    static GitHubConnectPoll connected(GitHubAccount account) { return {"connected", std::nullopt, std::move(account)}; }
    static GitHubConnectPoll expired() { return {"expired", std::nullopt, std::nullopt}; }
    static GitHubConnectPoll denied() { return {"denied", std::nullopt, std::nullopt}; }
};
ZEMBROOK_RECORD(GitHubConnectPoll,
    required<&R::state>("state"),
    optional_omit<&R::interval>("interval"),
    optional_omit<&R::account>("account"));
ZEMBROOK_RECORD_IN_SOURCE(GitHubConnectPoll);

struct GitHubPerson {
    std::string login;
    std::optional<std::string> avatar_url;
    std::optional<std::uint64_t> invitation_id;  // invited, not yet accepted
};
ZEMBROOK_RECORD(GitHubPerson,
    required<&R::login>("login"),
    optional_omit<&R::avatar_url>("avatarUrl"),
    optional_omit<&R::invitation_id>("invitationId"));
ZEMBROOK_RECORD_IN_SOURCE(GitHubPerson);

// `github_collaborators`.
struct GitHubCollaboratorsAnswer {
    std::vector<GitHubPerson> people;
    bool can_manage = false;
};
ZEMBROOK_RECORD(GitHubCollaboratorsAnswer, required<&R::people>("people"), required<&R::can_manage>("canManage"));
ZEMBROOK_RECORD_IN_SOURCE(GitHubCollaboratorsAnswer);

// The payload of "version-control-progress" while a git operation runs.
struct VersionControlProgress {
    std::string operation;  // as the page named it to the command
    std::string phase;      // the stage the operation reports
    std::uint8_t percent = 0;
    std::string detail;
};
ZEMBROOK_RECORD(VersionControlProgress,
    required<&R::operation>("operation"),
    required<&R::phase>("phase"),
    required<&R::percent>("percent"),
    required<&R::detail>("detail"));
ZEMBROOK_RECORD_IN_SOURCE(VersionControlProgress);

// `version_control_status`.
struct VersionControlStatus {
    std::uint64_t changes = 0;  // changes, renames, copies, unmerged and untracked each count one
    std::uint64_t ahead = 0;
    std::uint64_t behind = 0;
    std::optional<std::string> branch;  // none on a detached head
};
ZEMBROOK_RECORD(VersionControlStatus,
    required<&R::changes>("changes"),
    required<&R::ahead>("ahead"),
    required<&R::behind>("behind"),
    optional_omit<&R::branch>("branch"));
ZEMBROOK_RECORD_IN_SOURCE(VersionControlStatus);

// One commit of `version_control_history`, newest first.
struct VersionControlCommit {
    std::string sha;
    std::string short_sha;
    std::string author;
    std::int64_t at = 0;  // author date, seconds since 1970
    std::string subject;
};
ZEMBROOK_RECORD(VersionControlCommit,
    required<&R::sha>("sha"),
    required<&R::short_sha>("short"),
    required<&R::author>("author"),
    required<&R::at>("at"),
    required<&R::subject>("subject"));
ZEMBROOK_RECORD_IN_SOURCE(VersionControlCommit);

enum class SubmoduleState { uninitialized, modified, clean };
ZEMBROOK_ENUM(SubmoduleState,
    {SubmoduleState::uninitialized, "uninitialized"},
    {SubmoduleState::modified, "modified"},
    {SubmoduleState::clean, "clean"});

enum class SubmoduleChange { new_commits, modified_content, untracked_content };
ZEMBROOK_ENUM(SubmoduleChange,
    {SubmoduleChange::new_commits, "new commits"},
    {SubmoduleChange::modified_content, "modified content"},
    {SubmoduleChange::untracked_content, "untracked content"});

// One submodule of `version_control_submodules`.
struct SubmoduleStatus {
    std::string path;
    std::string commit;
    SubmoduleState state = SubmoduleState::clean;
    std::vector<SubmoduleChange> changed;  // in this order, each at most once
};
ZEMBROOK_RECORD(SubmoduleStatus,
    required<&R::path>("path"),
    required<&R::commit>("commit"),
    required<&R::state>("state"),
    omit_empty<&R::changed>("changed"));
ZEMBROOK_RECORD_IN_SOURCE(SubmoduleStatus);

// A submodule's status from what git says of it: not checked out, or the
// changes found (in their fixed order, repeats dropped); modified exactly
// when one was found.
SubmoduleStatus submodule_status(std::string path, std::string commit, bool checked_out,
                                 const std::vector<SubmoduleChange>& found);

struct GitRemote {
    std::string name;
    std::string url;
    std::optional<std::string> host;
    std::optional<std::string> owner;
    std::optional<std::string> repository;
    std::optional<std::string> html_url;
};
ZEMBROOK_RECORD(GitRemote,
    required<&R::name>("name"),
    required<&R::url>("url"),
    optional_omit<&R::host>("host"),
    optional_omit<&R::owner>("owner"),
    optional_omit<&R::repository>("repository"),
    optional_omit<&R::html_url>("htmlUrl"));
ZEMBROOK_RECORD_IN_SOURCE(GitRemote);

// `version_control_github_state`.
struct GitHubStateAnswer {
    std::optional<GitRemote> remote;
    std::optional<GitRemote> github_remote;
    std::uint64_t lfs_bytes = 0;
    std::uint64_t lfs_checkout_bytes = 0;
    std::uint64_t lfs_free_bytes = 0;
};
ZEMBROOK_RECORD(GitHubStateAnswer,
    optional_null<&R::remote>("remote"),
    optional_null<&R::github_remote>("githubRemote"),
    required<&R::lfs_bytes>("lfsBytes"),
    required<&R::lfs_checkout_bytes>("lfsCheckoutBytes"),
    required<&R::lfs_free_bytes>("lfsFreeBytes"));
ZEMBROOK_RECORD_IN_SOURCE(GitHubStateAnswer);

struct ConflictSide {
    bool present = false;
    std::uint64_t bytes = 0;
    std::optional<std::string> text;
    std::optional<std::string> image;
};
ZEMBROOK_RECORD(ConflictSide,
    required<&R::present>("present"),
    required<&R::bytes>("bytes"),
    optional_omit<&R::text>("text"),
    optional_omit<&R::image>("image"));
ZEMBROOK_RECORD_IN_SOURCE(ConflictSide);

struct ConflictOrigin {
    std::optional<std::string> name;
    std::string commit;
    std::string subject;
};
ZEMBROOK_RECORD(ConflictOrigin,
    optional_omit<&R::name>("name"),
    required<&R::commit>("commit"),
    required<&R::subject>("subject"));
ZEMBROOK_RECORD_IN_SOURCE(ConflictOrigin);

// `version_control_conflict_sides`.
struct ConflictSidesAnswer {
    std::string path;
    ConflictSide ours;
    ConflictSide theirs;
    ConflictOrigin ours_origin;
    ConflictOrigin theirs_origin;
};
ZEMBROOK_RECORD(ConflictSidesAnswer,
    required<&R::path>("path"),
    required<&R::ours>("ours"),
    required<&R::theirs>("theirs"),
    required<&R::ours_origin>("oursOrigin"),
    required<&R::theirs_origin>("theirsOrigin"));
ZEMBROOK_RECORD_IN_SOURCE(ConflictSidesAnswer);

// `version_control_diff`.
struct FileDiffAnswer {
    bool binary = false;
    std::string text;
    bool truncated = false;
    std::optional<std::uint64_t> old_bytes;
    std::optional<std::uint64_t> new_bytes;
};
ZEMBROOK_RECORD(FileDiffAnswer,
    required<&R::binary>("binary"),
    required<&R::text>("text"),
    required<&R::truncated>("truncated"),
    optional_null<&R::old_bytes>("oldBytes"),
    optional_null<&R::new_bytes>("newBytes"));
ZEMBROOK_RECORD_IN_SOURCE(FileDiffAnswer);

// `version_control_sync`.
struct SyncAnswer {
    std::uint64_t ahead = 0;
    std::uint64_t behind = 0;
    bool upstream = false;
    bool merging = false;
    std::optional<std::string> branch;
    std::optional<std::string> fetch_failed;
};
ZEMBROOK_RECORD(SyncAnswer,
    required<&R::ahead>("ahead"),
    required<&R::behind>("behind"),
    required<&R::upstream>("upstream"),
    required<&R::merging>("merging"),
    optional_omit<&R::branch>("branch"),
    optional_omit<&R::fetch_failed>("fetchFailed"));
ZEMBROOK_RECORD_IN_SOURCE(SyncAnswer);

// `return_browser_sign_in`.
struct BrowserSignInReturn {
    std::string outcome;
    std::optional<std::string> failure_code;
};
ZEMBROOK_RECORD(BrowserSignInReturn, required<&R::outcome>("outcome"), optional_omit<&R::failure_code>("failureCode"));
ZEMBROOK_RECORD_IN_SOURCE(BrowserSignInReturn);

// `start_account_sign_in` and `account_sign_in_attempt`: tagged by `phase`;
// the factories give each phase its keys.
struct AccountSignInPhase {
    std::string phase;
    std::string attempt_id;
    std::optional<std::string> user_code;
    std::optional<std::string> authorize_url;
    std::optional<std::string> failure_code;
    std::optional<std::string> failure_detail;

    static AccountSignInPhase awaiting_browser(std::string attempt_id, std::optional<std::string> user_code,
                                               std::optional<std::string> authorize_url) {
        return {"awaitingBrowser", std::move(attempt_id), std::move(user_code), std::move(authorize_url), {}, {}};
    }
    static AccountSignInPhase completing(std::string attempt_id) { return {"completing", std::move(attempt_id)}; }
    static AccountSignInPhase signed_in(std::string attempt_id) { return {"signedIn", std::move(attempt_id)}; }
    static AccountSignInPhase cancelled(std::string attempt_id) { return {"cancelled", std::move(attempt_id)}; }
    static AccountSignInPhase failed(std::string attempt_id, std::string failure_code,
                                     std::optional<std::string> failure_detail) {
        return {"failed", std::move(attempt_id), {}, {}, std::move(failure_code), std::move(failure_detail)};
    }
};
ZEMBROOK_RECORD(AccountSignInPhase,
    required<&R::phase>("phase"),
    required<&R::attempt_id>("attemptId"),
    optional_omit<&R::user_code>("userCode"),
    optional_omit<&R::authorize_url>("authorizeUrl"),
    optional_omit<&R::failure_code>("failureCode"),
    optional_omit<&R::failure_detail>("failureDetail"));
ZEMBROOK_RECORD_IN_SOURCE(AccountSignInPhase);

enum class SignInCancelDisposition { accepted, not_cancellable, already_settled, not_found };
ZEMBROOK_ENUM(SignInCancelDisposition,
    {SignInCancelDisposition::accepted, "accepted"},
    {SignInCancelDisposition::not_cancellable, "notCancellable"},
    {SignInCancelDisposition::already_settled, "alreadySettled"},
    {SignInCancelDisposition::not_found, "notFound"});

// `cancel_account_sign_in`.
struct SignInCancelAnswer {
    std::string attempt_id;
    SignInCancelDisposition disposition = SignInCancelDisposition::accepted;
};
ZEMBROOK_RECORD(SignInCancelAnswer, required<&R::attempt_id>("attemptId"), required<&R::disposition>("disposition"));
ZEMBROOK_RECORD_IN_SOURCE(SignInCancelAnswer);

// A configured remote with what its address tells: the host (for
// "scheme://[user@]host[:port]/path", not "file", and "[user@]host:path"),
// and for a repository on GitHub ("github.com" or "www.github.com", a path
// of one owner and one repository) the owner, the repository without
// ".git" and its page.
GitRemote git_remote_of(std::string name, std::string url);

// One side of a conflicted file. `content` none: the side does not have the
// file. A picture ("png", "jpg", "jpeg", "webp", "gif", "bmp", "svg", in any
// case) of at most 8 MiB comes as a data address; another file of at most
// 512 KiB with no zero byte in its first 8000 bytes that is UTF-8 comes as
// text; anything else carries only its size.
ConflictSide conflict_side_of(std::string_view path, const std::optional<std::string>& content);

// The stored remote when its web address is `html_url`, letters compared
// without regard to ASCII case; none otherwise (also when it has no address).
std::optional<GitRemote> match_github_remote(std::optional<GitRemote> remote, std::string_view html_url);

}  // namespace zembrook::codec
