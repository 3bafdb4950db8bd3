// @vitest-environment node
import { describe, expect, test } from "vitest";
import { classifyLocalDirectorFailure, directorChatErrorCopy, directorFailureSentence, directorFailureTitle, localDirectorDiagnosticParts, localDirectorLinuxSandboxRefusal, localDirectorProjectBusyChatId, localDirectorResendRefusal, localDirectorRetryAtUtc, publicFailureCode, linuxAppArmorProfileCommand } from "./failures";
import { mergeMessages, messagesAfterOf } from "./merge";
import { normalizeAppSnapshot, normalizeMessage, type Message } from "../../ipc/contracts/snapshot";
import { normalizeTurnResult } from "../../ipc/contracts/turn";
import { TEXT } from "../../text/text";

const FALLBACK = TEXT.failureSentences.local_director_unavailable;

describe("failure texts", () => {
  test("a code with diagnostic, phase and retry time", () => {
    const text = "local_director_unavailable;diagnostic=provider_token_renewal_fetch_timeout;phase=binding_thread;retryAt=2026-03-01T10:00:00.123Z";
    expect(publicFailureCode(text)).toBe("local_director_unavailable");
    expect(localDirectorDiagnosticParts(text)).toEqual({ publicCode: "local_director_unavailable", diagnosticCode: "provider_token_renewal_fetch_timeout", phase: "binding_thread" });
    expect(localDirectorRetryAtUtc(text)).toBe("2026-03-01T10:00:00.123Z");
    expect(directorFailureSentence(text)).toBe(TEXT.director.failure.renewal);
  });

  test("a diagnostic of another shape gives no parts; the code still reads", () => {
    const text = "local_director_unavailable;diagnostic=Not A Code:detail";
    expect(localDirectorDiagnosticParts(text)).toBeNull();
    expect(publicFailureCode(text)).toBe("local_director_unavailable");
  });

  test.each([
    ["local_director_cancelled", true, true],
    ["local_director_turn_interrupted: gone", true, false],
    ["local_director_rate_limited", true, false],
    ["local_model_runtime_exited", true, false],
    ["director_attachment_too_many", false, false],
    ["something_unknown", false, false],
  ])("%s keeps the message: %s, cancelled: %s", (text, kept, cancelled) => {
    expect(classifyLocalDirectorFailure(text)).toMatchObject({ durableUserMessage: kept, cancelled });
  });

  test.each([
    ["local_director_account_transition_closed.sign_in.extra", TEXT.failureSentences["local_director_account_transition_closed.sign_in"]],
    ["local_director_rate_limited.more", TEXT.failureSentences.local_director_rate_limited],
    ["nobody_knows_this.at_all", FALLBACK],
    ["asset_reference_grant_missing", TEXT.failureSentences.asset_reference_grant],
    ["asset_reference_destination_exists", TEXT.failureSentences.asset_reference_destination],
    ["asset_reference_unheard_of", TEXT.failureSentences.asset_reference],
    ["asset_library_upload_failed", TEXT.failureSentences.asset_library],
    ["local_director_unavailable;diagnostic=codex_app_server_storage_unsafe", TEXT.director.failure.storageUnsafe],
    ["local_director_unavailable;diagnostic=codex_app_server_storage_cleanup_failed_after_rename_errno_eperm", TEXT.director.failure.writeBlocked],
    ["local_director_unavailable;diagnostic=session_unavailable_fetch_type_error", TEXT.director.failure.unreachable],
    ["local_director_authorization_lost;diagnostic=user_history_invalid", TEXT.director.failure.mismatch],
  ])("sentence of %s", (text, sentence) => {
    expect(directorFailureSentence(text)).toBe(sentence);
  });

  test.each([
    ["local_director_prompt_refused", "The model provider refused this request", "message"],
    ["local_director_chatgpt_unreachable", "Can't reach ChatGPT", null],
    ["local_director_claude_code_outdated", "Claude Code stopped this turn", null],
    ["local_director_chatgpt_codex_not_included", "ChatGPT stopped this turn", "model"],
    ["local_director_offline", "This turn stopped", null],
  ])("title and resend of %s", (code, title, resend) => {
    expect(directorFailureTitle(code)).toBe(title);
    expect(localDirectorResendRefusal(code)).toBe(resend);
  });

  test("a refused long message reads as too long only over the cap", () => {
    expect(directorChatErrorCopy("director_message_invalid", 20001).line).toBe("That message is too long — try shortening it.");
    expect(directorChatErrorCopy("director_message_invalid", 20000).line).toBe(FALLBACK);
  });

  test("busy project and sandbox refusals", () => {
    expect(localDirectorProjectBusyChatId("director_operation_project_busy;chat=chat_abc")).toBe("chat_abc");
    expect(localDirectorProjectBusyChatId("director_operation_project_busy")).toBeNull();
    expect(localDirectorLinuxSandboxRefusal("local_director_unavailable;diagnostic=codex_app_server_linux_sandbox_apparmor_userns_denied")).toBe("apparmor");
    expect(localDirectorLinuxSandboxRefusal("local_director_unavailable;diagnostic=codex_app_server_linux_sandbox_userns_disabled")).toBe("disabled");
  });

  test("the AppArmor line keeps a hostile program path one quoted word", () => {
    const line = linuxAppArmorProfileCommand("/home/me/it's $(rm -rf ~)/Zembrook.AppImage");
    // Inside single quotes nothing expands; the quote in the path is closed, escaped and reopened.
    expect(line.startsWith("printf '%s' '")).toBe(true);
    expect(line).toContain(`it'\\''s $(rm -rf ~)`);
    expect(line).toMatch(/\| sudo tee \/etc\/apparmor\.d\/zembrook >\/dev\/null && sudo apparmor_parser -r \/etc\/apparmor\.d\/zembrook$/);
  });
});

const raw = (id: string, revision: number, createdAt: string, role = "assistant", content = id) => ({ id, chatId: "c", role, content, createdAt, revision });
const m = (id: string, revision: number, createdAt: string, role = "assistant"): Message => normalizeMessage(raw(id, revision, createdAt, role));

describe("messages", () => {
  test("merge by id: equal or higher revisions replace, lower never; order by time then id", () => {
    const old = [m("u1", 0, "2026-01-01T00:00:01Z", "user"), m("a1", 3, "2026-01-01T00:00:02Z")];
    const merged = mergeMessages(old, [m("a1", 2, "2026-01-01T00:00:02Z"), m("a0", 0, "2026-01-01T00:00:02Z"), m("a2", 0, "2026-01-01T00:00:03Z")]);
    expect(merged.map((x) => `${x.id}@${x.revision}`)).toEqual(["u1@0", "a0@0", "a1@3", "a2@0"]);
    expect(messagesAfterOf(merged)).toEqual({ id: "u1", known: [{ id: "a0", revision: 0 }, { id: "a1", revision: 3 }, { id: "a2", revision: 0 }] });
    expect(mergeMessages(merged, [])).toBe(merged);
  });

  test.each([
    ["a bad role", { ...raw("x", 0, "t"), role: "bot" }],
    ["a negative revision", { ...raw("x", -1, "t") }],
    ["nine attachments", { ...raw("x", 0, "t", "user"), attachments: Array.from({ length: 9 }, () => ({ kind: "text", displayName: "a", byteLength: 1 })) }],
    ["an asset path with ..", { ...raw("x", 0, "t", "user"), assetReferences: [{ referenceId: `asset_${"a".repeat(64)}`, sha256: "a".repeat(64), displayName: "A", projectPath: "res://a/../b.png", alreadyPresent: false }] }],
  ])("a message with %s is refused", (_n, v) => {
    expect(() => normalizeMessage(v)).toThrow("app_snapshot_message_contract_invalid");
  });

  test("a snapshot whose message belongs to another chat is refused", () => {
    const chat = { id: "c", title: "t", folderPath: "/f", createdAt: "", updatedAt: "", appServerThreadId: null, projectIdentity: null };
    const base = { schemaVersion: 1, version: "1", authenticated: true, chats: [chat], activeChat: chat, hostMode: "app-window" };
    expect(normalizeAppSnapshot({ ...base, messages: [raw("a", 0, "t")] }).messages).toHaveLength(1);
    expect(() => normalizeAppSnapshot({ ...base, messages: [{ ...raw("a", 0, "t"), chatId: "d" }] })).toThrow("app_snapshot_relationship_invalid");
    expect(() => normalizeAppSnapshot({ ...base, chats: [{ ...chat, permissionMode: "root" }], activeChat: null })).toThrow("app_snapshot_chat_contract_invalid");
  });

  test("note and tip cards are cut and checked", () => {
    const v = normalizeMessage({ ...raw("a", 0, "t"), note: { title: "x".repeat(80), body: "b", docsUrl: "http://docs.example/x" }, tip: { headline: "use;  signals", body: "" } });
    expect(v.note).toEqual({ title: "x".repeat(60), body: "b", tryIt: null, docsUrl: null });
    expect(v.tip).toBeNull();
  });
});

describe("turn result", () => {
  test.each([
    [{ nextSteps: [{ label: " Add enemies " }, { label: "Ship", publishKind: "steam_page" }] }, [{ label: "Add enemies", detail: null, publishKind: null }, { label: "Ship", detail: null, publishKind: "steam_page" }]],
    [{ nextSteps: [] }, null],
    [{ nextSteps: [{ label: " " }] }, null],
    [{ nextSteps: [{ label: "a" }, { label: "b" }, { label: "c" }, { label: "d" }] }, null],
  ])("next steps %#", (v, steps) => {
    expect(normalizeTurnResult(v).nextSteps).toEqual(steps);
  });

  test("a multi-line try-first is dropped; the build stays", () => {
    expect(normalizeTurnResult({ playWhenDone: { tryFirst: "jump\ntwice" } }).playWhenDone).toEqual({ tryFirst: null });
  });
});
