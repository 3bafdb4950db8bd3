// @vitest-environment node
import { describe, expect, test } from "vitest";
import { accountPanel, classifyGuestRefusal, completingAttemptOf, deleteConfirmed, deleteRefusal, runningCampaignIds, signInFailureCode, signInFailureSentence, signOutFailureLine } from "./rules";
import { readCampaignList } from "../ipc/contracts/ads";
import { TEXT } from "../text/text";
import { CommandError } from "../ipc/errors";
import { nextPollDelay, reducePresentation, REST } from "./presentation";
import { readCancelReceipt, readGuestSession, readIdentity, readSessionState, readSignInAttempt } from "../ipc/contracts/account";
import { errorCode } from "../ipc/errors";

describe("guest refusals", () => {
  test.each([
    ["account_guest_secret_store_failed: x", "credential_store", "account_guest_secret_store_failed"],
    ["account_guest_request_failed:connect_timeout", "network", "account_guest_request_failed.connect_timeout"],
    ["account_request_failed:Not A Word", "network", "account_request_failed"],
    ["account_guest_http_429", "limit", "account_guest_http_429"],
    ["account_guest_http_503", "network", "account_guest_http_503"],
    ["account_session_verify_http_408: slow", "network", "account_session_verify_http_408"],
    ["account_guest_http_404", "other", "account_guest_http_404"],
    ["Command start_guest_session not found", "other", "Command start_guest_session not found"],
  ])("%s", (text, kind, code) => {
    expect(classifyGuestRefusal(text)).toEqual({ kind, code });
  });
});

describe("sign-in failures", () => {
  test.each([
    ["account_sign_in_start_failed: dns", "account_sign_in_start_failed"],
    ["Some Sentence", null],
    ["xy", null],
    ["x_y", "x_y"],
    ["a" + "b".repeat(70), null],
  ])("code of %s", (text, code) => {
    expect(signInFailureCode(text)).toBe(code);
  });

  test("a completing failure resumes its attempt", () => {
    expect(completingAttemptOf("account_sign_in_attempt_completing:ab-12")).toBe("ab-12");
    expect(completingAttemptOf("account_sign_in_attempt_completing:")).toBeNull();
    expect(completingAttemptOf("account_sign_in_attempt_completing:a b")).toBeNull();
  });

  test.each([
    ["credential_store_unavailable_linux", "keyring"],
    ["account_sign_in_timed_out", "expired after 30 min"],
    ["account_sign_in_status_http_502", "(HTTP 502)"],
    ["account_sign_in_status_refused", "HTTP 403"],
    ["account_sign_in_status_poll_failed", "couldn’t reach"],
    ["account_sign_in_browser_open_failed", "default browser"],
    ["account_sign_in_loopback_bind", "127.0.0.1"],
    ["account_sign_in_keychain_denied", "Keychain refused"],
    ["account_sign_in_exchange_response_invalid", "couldn’t read"],
    ["something_else", "Sign-in stopped on an error"],
    [null, "Sign-in stopped on an error"],
  ])("sentence of %s", (code, part) => {
    expect(signInFailureSentence(code)).toContain(part);
  });

  test("the built error reader stays for everything but the gate", () => {
    // The shared reader accepts dotted codes; the gate's narrower rule does not.
    expect(errorCode("update_manifest_fetch_failed.dns: x")).toBe("update_manifest_fetch_failed.dns");
    expect(signInFailureCode("update_manifest_fetch_failed.dns: x")).toBeNull();
  });

  test("sign-out lines", () => {
    expect(signOutFailureLine("account_sign_out_remote_revoke: 500")).toContain("Couldn’t finish signing out");
    expect(signOutFailureLine("account_sign_out_local: x")).toBe("Couldn’t sign out. Try again.");
    expect(signOutFailureLine("Keyring locked")).toBe("Keyring locked");
  });
});

describe("presentation", () => {
  test("a round trip through an attempt", () => {
    let p = reducePresentation(REST, { type: "start" });
    expect(p.state).toBe("awaiting-browser");
    p = reducePresentation(p, { type: "awaiting", attemptId: "a1", userCode: "ABCD", authorizeUrl: "https://x/a" });
    expect(p).toMatchObject({ state: "awaiting-browser", attemptId: "a1", userCode: "ABCD" });
    // The network does not move a running attempt.
    expect(reducePresentation(p, { type: "network", online: false })).toBe(p);
    p = reducePresentation(p, { type: "failed", code: "x_y_z", detail: "d", online: true });
    expect(p).toMatchObject({ state: "failed", failureCode: "x_y_z", attemptId: null });
    expect(reducePresentation(p, { type: "failed", code: null, detail: null, online: false }).state).toBe("offline-attempt");
    expect(reducePresentation(REST, { type: "network", online: false }).state).toBe("offline");
    expect(reducePresentation({ ...REST, state: "offline-attempt" }, { type: "network", online: true }).state).toBe("rest");
    expect(reducePresentation(p, { type: "cancel", online: false }).state).toBe("offline");
  });

  test("polls slow down after 30 minutes", () => {
    expect(nextPollDelay(0)).toBe(250);
    expect(nextPollDelay(31 * 60_000)).toBe(2000);
  });

  test("panel", () => {
    const identity = { email: "a@b.c", displayName: null, imageUrl: null, guest: false, unread: false };
    expect(accountPanel(null, null, { kind: "signed_out" }).subtitle).toBe("Sign in to build with Zembrook");
    expect(accountPanel({ authenticated: false, unreadable: false }, null, { kind: "account_session_expired", email: "a@b.c" })).toMatchObject({ title: "a@b.c", subtitle: "Session expired" });
    expect(accountPanel({ authenticated: true, unreadable: false }, { ...identity, guest: true }, { kind: "authenticated" }).title).toBe("Guest account");
    expect(accountPanel({ authenticated: true, unreadable: true }, identity, { kind: "authenticated" })).toMatchObject({ title: "a@b.c", subtitle: "Account status unavailable" });
  });
});

describe("account contracts", () => {
  test.each([
    [() => readSignInAttempt({ attemptId: "", phase: "completing" }), "account_sign_in_attempt_contract_invalid"],
    [() => readSignInAttempt({ attemptId: "a", phase: "done" }), "account_sign_in_attempt_contract_invalid"],
    [() => readCancelReceipt({ attemptId: "a", disposition: "maybe" }), "account_sign_in_cancel_receipt_contract_invalid"],
    [() => readGuestSession({ status: { authenticated: true } }), "guest_session_contract_invalid"],
    [() => readSessionState({ status: {}, signedOutReason: null }), "account_session_state_contract_invalid"],
  ])("refuses a wrong shape (%#)", (read, code) => {
    expect(read).toThrow(code);
  });

  test("identity keeps only web pictures", () => {
    expect(readIdentity({ email: " a@b.c ", imageUrl: "javascript:x", guest: true }).imageUrl).toBeNull();
    expect(readIdentity({ email: " ", imageUrl: "https://p/x.png" })).toMatchObject({ email: null, imageUrl: "https://p/x.png", guest: false });
  });
});

describe("browser-tab sentences", () => {
  test.each([
    ["account_sign_in_timed_out", "The sign-in request expired after 30 min. Try again."],
    ["account_sign_in_status_poll_failed", "Zembrook couldn’t reach zembrook.com. Try again in a moment."],
    ["account_sign_in_browser_open_failed", "Your browser blocked the new tab. Allow pop-ups for this site, then try again."],
    // Codes without a browser form read the same in both hosts.
    ["account_sign_in_loopback_bind", "Zembrook couldn’t listen on 127.0.0.1 for the browser’s answer. A firewall or antivirus can block it."],
  ])("%s", (code, sentence) => {
    expect(signInFailureSentence(code, true)).toBe(sentence);
  });
});

describe("sign-out with campaigns", () => {
  test("only live campaigns count as running", () => {
    const list = readCampaignList({ campaigns: [{ id: "a", state: "live" }, { id: "b", state: "paused" }, { id: "c", state: "in_review" }, { id: "d", state: "live" }] });
    expect(runningCampaignIds(list)).toEqual(["a", "d"]);
  });

  test.each([[null], [{ campaigns: {} }], [{ campaigns: [{ id: "", state: "live" }] }], [{ campaigns: [{ id: "a" }] }]])("a wrong campaigns answer is refused (%#)", (answer) => {
    expect(() => readCampaignList(answer)).toThrow("ads_campaigns_contract_invalid");
  });

  test.each([
    [1, "1 campaign is running on your ad accounts"],
    [3, "3 campaigns are running on your ad accounts"],
  ])("title for %i", (n, title) => {
    expect(TEXT.account.campaignsTitle(n)).toBe(title);
  });

  test.each([
    [1, 2, "1 of 2 couldn't be paused, so you're still signed in. Pause it in Ads or the platform's ads manager, then sign out."],
    [2, 2, "2 of 2 couldn't be paused, so you're still signed in. Pause them in Ads or the platform's ads manager, then sign out."],
  ])("pause failure %i of %i", (failed, n, line) => {
    expect(TEXT.account.pauseFailed(failed, n)).toBe(line);
  });

  test.each([
    ["account_sign_out_pending_revoke: later", "Couldn’t finish signing out on zembrook.com. Try again."],
    ["account_sign_out_browser_500", "Couldn’t sign out. Try again."],
    ["some_other_code: x", "Couldn’t sign out. Try again."],
  ])("sign-out line of %s", (text, line) => {
    expect(signOutFailureLine(text)).toBe(line);
  });
});

describe("account deletion", () => {
  test.each([
    ["DELETE", true],
    ["  DELETE ", true],
    ["delete", false],
    ["DELETE!", false],
    ["", false],
  ])("confirmation %j", (typed, ok) => {
    expect(deleteConfirmed(typed)).toBe(ok);
  });

  test("a refusal shows its own line, else the general sentence with the code", () => {
    expect(deleteRefusal(new CommandError("account_billing", "account_delete_refused: Cancel your subscription first."))).toEqual({ line: "Cancel your subscription first.", code: null });
    expect(deleteRefusal(new CommandError("account_billing", "account_delete_http_503"))).toEqual({ line: TEXT.account.deleteRefused, code: "account_delete_http_503" });
  });
});
