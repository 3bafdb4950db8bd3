import { beforeEach, describe, expect, test, vi } from "vitest";
import { normalizeMessage } from "../../ipc/contracts/snapshot";
import { readFirstOpenLines } from "../../ipc/contracts/firstOpen";
import { catchUpText, mergeFirstOpen, shouldFollowLatestOnThreadChange, threadRetryTarget, turnDuration, turnFooter, lastFailedStep } from "./finishing";
import { describeThreadRunOutcome, fixWithZembrookMessage, usageCountdown } from "./failureCard";
import { buildThreadItems } from "./threadItems";
import { docsHost, foldedCards, readCardChoice, setFolded, writeCardChoice, FOLDED_KEPT } from "./notes";
import { hostedRow, type PickerWorld } from "../picker/models";

const NOW = Date.parse("2026-03-10T12:00:00Z");
let n = 0;
const msg = (role: "user" | "assistant", content: string, at = NOW - 60_000, id = `m${++n}`) => normalizeMessage({ id, chatId: "c", role, content, createdAt: new Date(at).toISOString(), revision: 0 });

beforeEach(() => localStorage.clear());

describe("turn footer", () => {
  test.each([
    [0, "0 s"],
    [59_400, "59 s"],
    [60_000, "1 min 0 s"],
    [3_599_000, "59 min 59 s"],
    [3_600_000, "1 h 0 min"],
    [5_430_000, "1 h 30 min"],
  ])("%i ms reads %s", (ms, text) => {
    expect(turnDuration(ms)).toBe(text);
  });

  test("the model's menu name and the duration; unknown models keep their stored name; bad times drop the duration", () => {
    const world: PickerWorld = { catalogue: [{ ...hostedRow(), key: "openai:gpt-x", label: "GPT X" }], claude: null, chatgpt: null, keys: null, local: [] };
    const turn = { startedAt: "2026-03-10T11:00:00Z", settledAt: "2026-03-10T11:01:05Z", ranOn: "openai:gpt-x", effort: null, ask: false };
    expect(turnFooter(turn, world)).toBe("GPT X · 1 min 5 s");
    expect(turnFooter({ ...turn, ranOn: "mystery" }, world)).toBe("mystery · 1 min 5 s");
    expect(turnFooter({ ...turn, settledAt: "soon" }, null)).toBe("openai:gpt-x");
  });
});

describe("retry target", () => {
  const sentAt = NOW;
  const ms = [msg("user", "make it red", sentAt - 6000, "old"), msg("user", "make it red", sentAt - 4000, "recent"), msg("user", "other", sentAt + 10, "x")];
  test.each([
    ["the same id", { id: "x", text: "make it red", at: sentAt }, "x"],
    ["the first with the text within 5 s", { text: "make it red", at: sentAt }, "recent"],
    ["nothing that recent", { text: "make it red", at: sentAt + 2000 }, null],
    ["no time known", { text: "make it red", at: null }, null],
  ])("%s", (_n, send, id) => {
    expect(threadRetryTarget(ms, send)?.id ?? null).toBe(id);
  });
});

describe("first-open lines", () => {
  test("the answer's lines: none for no thread, odd lines dropped, a broken answer refused", () => {
    expect(readFirstOpenLines(null)).toEqual([]);
    expect(readFirstOpenLines({ flushed: true, thread: { heldPrompt: "p", lines: [{ speaker: "You", text: "hi" }, { speaker: "Them", text: "x" }, { speaker: "Zembrook", text: " " }] } })).toEqual([{ speaker: "You", text: "hi" }]);
    expect(() => readFirstOpenLines({ thread: { lines: [] } })).toThrow("first_open_thread_contract_invalid");
    expect(() => readFirstOpenLines({ flushed: false, thread: { lines: "no" } })).toThrow("first_open_thread_contract_invalid");
  });

  const lines = [
    { speaker: "You" as const, text: "A platformer" },
    { speaker: "Zembrook" as const, text: "Your project is ready." },
  ];
  const keys = (ms: ReturnType<typeof msg>[]) => mergeFirstOpen(buildThreadItems(ms, { now: NOW, live: false, sessionId: "local:c", remembered: {} }), lines, ms).map((i) => ("text" in i ? i.text : i.kind));

  test.each([
    ["no stored messages", [], ["A platformer", "Your project is ready."]],
    ["the held prompt stored: lines go right after it, without repeating it", [msg("user", "A platformer"), msg("assistant", "Built it.")], ["A platformer", "Your project is ready.", "Built it."]],
    ["other messages: lines go first", [msg("user", "Hello"), msg("assistant", "Hi.")], ["A platformer", "Your project is ready.", "Hello", "Hi."]],
  ])("%s", (_n, ms, texts) => {
    expect(keys(ms)).toEqual(texts);
  });

  test.each([
    [true, 0, true],
    [true, 1, false],
    [false, 0, false],
  ])("first-open shown %s, %i replies: follows %s", (shown, replies, follows) => {
    expect(shouldFollowLatestOnThreadChange({ firstOpenShown: shown, agentReplies: replies })).toBe(follows);
  });
});

describe("streaming catch-up", () => {
  test.each([
    ["half way stops at a word boundary", "The", "The quick brown fox", 125, "The quick"],
    ["before any whole word shows nothing new", "The", "The quick", 30, "The"],
    ["at 250 ms all of it", "The", "The quick brown fox", 250, "The quick brown fox"],
    ["a text that does not extend the old at once", "Hello", "Goodbye", 0, "Goodbye"],
  ])("%s", (_n, from, to, at, shown) => {
    expect(catchUpText(from, to, at)).toBe(shown);
  });
});

describe("failure cards", () => {
  const sent = { text: "make it red", attachmentPaths: [], assetReferences: [], at: NOW };
  const base = { chatTitle: (id: string) => (id === "chat_b" ? "Level two" : null), turnRunning: false, appPath: "/opt/z", now: NOW, formatDate: () => "Fri 13 Mar" };
  const card = (code: string, extra: Partial<Parameters<typeof describeThreadRunOutcome>[1]> = {}) => describeThreadRunOutcome({ code, sent }, { ...base, ...extra });
  const ids = (code: string, extra = {}) => card(code, extra)!.actions.map((a) => a.id);

  test.each([
    ["local_director_chatgpt_signed_out", "attention", "Sign in with ChatGPT again", /^OpenAI no longer accepts your ChatGPT sign-in, so this turn didn't run/],
    ["director_operation_project_busy;chat=chat_b", "fault", "Zembrook is already working on this project", /running a turn in "Level two" on this same project/],
    ["director_operation_project_busy;chat=chat_gone", "fault", "Zembrook is already working on this project", /in another chat on/],
    ["local_model_runtime_out_of_memory", "fault", "The model didn't fit in memory", /./],
    ["local_director_local_model_too_slow", "fault", "The model took too long to process the prompt", /./],
    ["local_director_anthropic_no_credit", "fault", "Your Anthropic account is out of credit", /^This turn ran on your own Anthropic key/],
    ["local_director_deepseek_key_invalid", "fault", "DeepSeek didn't accept your key", /Paste a new DeepSeek key/],
    ["local_director_openrouter_key_unreadable", "fault", "The app couldn't read your OpenRouter key", /Paste your OpenRouter key again/],
    ["local_director_own_key_request_too_large", "fault", "This chat is too large for your key's rate limit", /./],
    ["local_director_chat_too_long", "fault", "Context window full", /Compact and continue/],
    ["local_director_prompt_refused", "attention", "The model provider refused this request", /./],
    ["local_director_unavailable;diagnostic=codex_app_server_storage_unsafe_after_open_errno_eperm", "fault", "Writes to Zembrook's data folder were blocked", /^Writes to Zembrook's data folder were blocked\. Allow/],
    ["local_director_unavailable;diagnostic=codex_app_server_linux_sandbox_userns_disabled", "fault", "This Linux kernel blocks the ChatGPT sandbox", /terminal/],
  ])("%s", (code, tone, title, body) => {
    const v = card(code)!;
    expect([v.tone, v.title]).toEqual([tone, title]);
    expect(v.body).toMatch(body);
  });

  test.each([
    ["claude, within a day", `local_director_claude_code_usage_limit;retryAt=${new Date(NOW + 2 * 3_600_000 + 5 * 60_000).toISOString()}`, "Your Claude account is out of usage", "Yours comes back in 2 h 5 min. Send it again when it resets, or pick another model in the model menu."],
    ["chatgpt, days away", `local_director_connected_account_usage_limit_reached;retryAt=${new Date(NOW + 3 * 86_400_000).toISOString()}`, "Your ChatGPT account is out of usage", "Yours comes back on Fri 13 Mar. Send it again later, or use your Claude account from Your own AI."],
    ["no reset time", "local_director_claude_code_usage_limit", "Your Claude account is out of usage", "Send it again when it resets, or pick another model in the model menu."],
  ])("own account out of usage: %s", (_n, code, title, body) => {
    expect(card(code)).toMatchObject({ title, body, kept: true });
  });

  test("usage countdown is at least a minute", () => {
    expect([usageCountdown(1), usageCountdown(59 * 60_000), usageCountdown(61 * 60_000)]).toEqual(["1 min", "59 min", "1 h 1 min"]);
  });

  test.each([
    ["a kept message resends", "local_director_rate_limited", {}, ["try_again", "report", "copy_details", "dismiss"]],
    ["a message that must change is edited", "local_director_message_too_large", {}, ["edit_message", "report", "copy_details", "dismiss"]],
    ["a model that must change: no resend", "local_director_local_model_too_slow", {}, ["report", "copy_details", "dismiss"]],
    ["a full context compacts", "local_director_chat_too_long", {}, ["compact", "report", "copy_details", "dismiss"]],
    ["attention tones offer no report", "local_director_chatgpt_signed_out", {}, ["try_again", "copy_details", "dismiss"]],
    ["an update fixes a missing runtime", "local_model_runtime_not_installed", {}, ["check_for_updates", "try_again", "report", "copy_details", "dismiss"]],
    ["a failed own tool with an error line comes first", "local_director_turn_looping", { lastFailedStep: { tool: "zembrook_run_headless", output: "ok\nSCRIPT ERROR: Invalid call in player.gd:12\n" } }, ["fix_with_zembrook", "try_again", "report", "copy_details", "dismiss"]],
    ["another tool's failure offers no fix", "local_director_turn_looping", { lastFailedStep: { tool: "Read", output: "error: gone" } }, ["try_again", "report", "copy_details", "dismiss"]],
  ])("actions: %s", (_n, code, extra, actions) => {
    expect(ids(code, extra)).toEqual(actions);
  });

  test("the fix message quotes the error line; Try again waits for a running turn and the send cap", () => {
    expect(fixWithZembrookMessage({ tool: "zembrook_play", output: "started\nERROR: res://a.gd:3 - Parse Error\n" })).toBe(
      "The last run logged this error:\n\n```\nERROR: res://a.gd:3 - Parse Error\n```\n\nFind the cause in the game's scripts and scenes, fix it, and tell me what you changed.",
    );
    expect(fixWithZembrookMessage({ tool: "zembrook_play", output: "all good\n" })).toBeNull();
    expect(card("local_director_rate_limited", { turnRunning: true })!.actions[0]).toMatchObject({ id: "try_again", disabledReason: "Wait for this turn to finish." });
    const big = describeThreadRunOutcome({ code: "local_director_rate_limited", sent: { ...sent, text: "é".repeat(10_001) } }, base)!;
    expect(big.actions[0].disabledReason).toBe("The message is over the 20 KB send cap. Shorten it in the box, or attach it as a .txt file.");
  });

  test("kinds, kept message, and nothing for a cancelled turn", () => {
    expect(card("local_director_cancelled")).toBeNull();
    expect(card("local_director_write_timed_out")).toMatchObject({ kind: "engine-unreachable" });
    expect(card("local_director_rate_limited")).toMatchObject({ kind: "failed", kept: true });
    expect(describeThreadRunOutcome({ code: "director_attachment_too_many", sent }, base)).toMatchObject({ kept: false });
  });

  test("the last failed step is the newest turn's", () => {
    const step = (tool: string, status: string, output = "") => msg("assistant", `ZEMBROOK_ACTION:${JSON.stringify({ callId: `c${++n}`, tool, status, output })}`);
    const items = (ms: ReturnType<typeof msg>[]) => buildThreadItems(ms, { now: NOW, live: false, sessionId: "local:c", remembered: {} });
    expect(lastFailedStep(items([msg("user", "a"), step("zembrook_play", "failed", "ERROR x"), step("Read", "done")]))).toEqual({ tool: "zembrook_play", output: "ERROR x" });
    expect(lastFailedStep(items([msg("user", "a"), step("zembrook_play", "failed", "ERROR x"), msg("user", "b"), step("Read", "done")]))).toBeNull();
  });
});

describe("note and tip choices", () => {
  test("kept only when not the default, and shared with the other pages", () => {
    const invoke = vi.fn(() => Promise.resolve(null));
    expect([readCardChoice("gameDevNotes"), readCardChoice("buildTips")]).toEqual([false, true]);
    writeCardChoice({ invoke }, "gameDevNotes", true);
    writeCardChoice({ invoke }, "buildTips", false);
    expect([localStorage.getItem("zembrook.desktop.game-dev-notes.v2"), localStorage.getItem("zembrook.desktop.build-tips.v1")]).toEqual(["on", "off"]);
    writeCardChoice({ invoke }, "buildTips", true);
    expect(localStorage.getItem("zembrook.desktop.build-tips.v1")).toBeNull();
    expect(invoke.mock.calls).toEqual([
      ["set_ui_choice", { name: "gameDevNotes", value: "on" }],
      ["set_ui_choice", { name: "buildTips", value: "off" }],
      ["set_ui_choice", { name: "buildTips" }],
    ]);
  });

  test("folded cards keep the newest 400; a malformed store reads as none", () => {
    localStorage.setItem("zembrook.desktop.game-dev-notes.folded.v1", "{");
    expect(foldedCards()).toEqual([]);
    for (let i = 0; i < FOLDED_KEPT + 5; i++) setFolded(`m${i}`, true);
    const kept = foldedCards();
    expect([kept.length, kept[0], kept.at(-1)]).toEqual([FOLDED_KEPT, "m5", `m${FOLDED_KEPT + 4}`]);
    expect(setFolded("m5", false)).not.toContain("m5");
  });

  test.each([
    ["https://www.docs.godotengine.org/en/stable/", "docs.godotengine.org"],
    ["https://docs.godotengine.org/x", "docs.godotengine.org"],
    ["http://docs.godotengine.org/x", null],
    ["not a link", null],
  ])("docs host of %s", (url, host) => {
    expect(docsHost(url)).toBe(host);
  });
});
