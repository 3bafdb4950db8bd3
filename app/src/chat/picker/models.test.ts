import { beforeEach, expect, test } from "vitest";
import { allRows, isRetiredModelKey, withKnownWindow, claudeLabel, completeClaude, effortLabel, foldFamilies, readRecent, rememberRecent, resolvePickerSelection, RECENT_MODELS_KEY, searchRows, usedPercent, readContextUsage, type PickerRow, type PickerWorld } from "./models";
import { contextPill } from "./ContextRing";
import { readAccountModels } from "../../ipc/contracts/models";

const cat = (key: string, label: string, source: string, more: Record<string, unknown> = {}) => ({ key, label, source, ...more });
const catalogue = readAccountModels({
  models: [
    cat("plan:auto", "Zembrook", "zembrook"),
    cat("or:openai/gpt-5.6-luna", "GPT 5.6 Luna", "openrouter", { vendorLabel: "OpenAI", contextWindow: 400000 }),
    cat("or:anthropic/claude-opus-5", "Claude Opus 5", "openrouter", { vendorLabel: "Anthropic" }),
    cat("or:anthropic/claude-opus-4.5", "Claude Opus 4.5", "openrouter", { vendorLabel: "Anthropic" }),
    cat("openai:gpt-5.6-luna", "GPT 5.6 Luna", "openai", { effortOptions: ["low", "high", "ultra"], defaultEffort: "low" }),
    { key: "", label: "no key" },
    { key: "x", label: " " },
  ],
});

const claude = {
  installed: true,
  signedIn: true,
  models: [
    { id: "default", label: "Default", isDefault: true, description: null, effortLevels: ["low", "high", "xhigh"], resolvedModel: "Opus 4.5" },
    { id: "claude-opus-4-5-20251101", label: "Opus 4.5", isDefault: false, description: null, effortLevels: ["high"], resolvedModel: null },
    { id: "claude-sonnet-4-5", label: "Sonnet 4.5", isDefault: false, description: null, effortLevels: [], resolvedModel: null },
  ],
};
const world = (over: Partial<PickerWorld> = {}): PickerWorld => ({ catalogue, claude: null, chatgpt: null, keys: { openrouter: false, openai: false, anthropic: false, deepseek: false }, local: [], ...over });

beforeEach(() => localStorage.clear());

test("catalogue rows without a key or a label are dropped", () => {
  expect(catalogue.map((r) => r.key)).toEqual(["plan:auto", "or:openai/gpt-5.6-luna", "or:anthropic/claude-opus-5", "or:anthropic/claude-opus-4.5", "openai:gpt-5.6-luna"]);
  expect(catalogue[4].effortOptions).toEqual(["low", "high"]);
});

test.each<[string, string | null, string | null, Partial<PickerWorld>, string, string, string | null]>([
  ["retired plan key", "plan:pro-2024", null, {}, "plan:auto", "Zembrook", null],
  ["stale OpenAI key falls to the default", "openai:gpt-5.6-luna", null, { claude }, "claude-code", "Default", null],
  ["OpenAI key while connected", "openai:gpt-5.6-luna", "high", { keys: { openrouter: false, openai: true, anthropic: false, deepseek: false } }, "openai:gpt-5.6-luna", "GPT 5.6 Luna", "high"],
  ["effort not offered gives the row's default", "openai:gpt-5.6-luna", "medium", { keys: null }, "openai:gpt-5.6-luna", "GPT 5.6 Luna", "low"],
  ["OpenRouter key while connections are unknown", "or:openai/gpt-5.6-luna", null, { keys: null }, "or:openai/gpt-5.6-luna", "GPT 5.6 Luna", null],
  ["malformed OpenRouter key", "or:nothing", null, { keys: null }, "plan:auto", "Zembrook", null],
  ["Claude model of the account", "claude-code:claude-opus-4-5-20251101", "high", { claude }, "claude-code:claude-opus-4-5-20251101", "Opus 4.5", "high"],
  ["Claude id labelled from its parts", "claude-code:claude-haiku-5-1-20260101", "high", {}, "claude-code:claude-haiku-5-1-20260101", "Haiku 5.1", null],
  ["Claude id that names no family", "claude-code:my-model", null, {}, "claude-code:my-model", "my-model", null],
  ["Claude id with a blank is malformed", "claude-code:bad id", null, {}, "plan:auto", "Zembrook", null],
  ["a local file", "local:/models/tiny-q4.gguf", null, {}, "local:/models/tiny-q4.gguf", "tiny-q4.gguf", null],
  ["no key and nothing connected", null, null, { catalogue: [] }, "no-ai", "Pick a model", null],
  ["no key with an OpenRouter key", null, null, { keys: { openrouter: true, openai: true, anthropic: false, deepseek: false } }, "or:openai/gpt-5.6-luna", "GPT 5.6 Luna", null],
  ["no key with only a DeepSeek key", null, null, { keys: { openrouter: false, openai: false, anthropic: false, deepseek: true } }, "deepseek:deepseek-flash", "deepseek-flash", null],
])("%s", (_name, key, effort, over, rowKey, label, wantEffort) => {
  const s = resolvePickerSelection(key, effort, world(over));
  expect([s.row.key, s.row.label, s.effort]).toEqual([rowKey, label, wantEffort]);
});

test("ChatGPT resolves to the chosen model, else the account's default", () => {
  const models = [
    { id: "gpt-a", label: "GPT A", isDefault: true, defaultEffort: "medium", effortLevels: ["low", "medium"] },
    { id: "gpt-b", label: "GPT B", isDefault: false, defaultEffort: null, effortLevels: [] },
  ];
  expect(resolvePickerSelection("chatgpt", "low", world({ chatgpt: { connected: true, selectedModelId: "gpt-b", models } })).row.label).toBe("GPT B");
  const def = resolvePickerSelection("chatgpt", "high", world({ chatgpt: { connected: true, selectedModelId: null, models } }));
  expect([def.row.modelId, def.effort]).toEqual(["gpt-a", "medium"]);
  // Signed in to ChatGPT only: a chat without a key runs there.
  expect(resolvePickerSelection(null, null, world({ chatgpt: { connected: true, selectedModelId: "gpt-b", models } })).row.modelId).toBe("gpt-b");
});

test("Claude ids become labels, with the id as detail when they do not parse", () => {
  expect(claudeLabel("claude-opus-4-5-20251101")).toEqual({ label: "Opus 4.5", detail: null });
  expect(claudeLabel("claude-sonnet-4-20250514")).toEqual({ label: "Sonnet 4", detail: null });
  expect(claudeLabel("opus")).toEqual({ label: "opus", detail: "Model ID opus" });
});

test("families keep their newest version and fold the others", () => {
  const rows = readAccountModels({ models: [cat("a", "GPT 5", "openrouter"), cat("b", "GPT 5.6 Luna", "openrouter"), cat("c", "GPT 4.1", "openrouter"), cat("d", "Mistral", "openrouter"), cat("e", "GPT 4", "openai")] });
  const f = foldFamilies(rows);
  expect(f.shown.map((r) => r.key)).toEqual(["b", "d", "e"]);
  expect(f.earlier.map((r) => r.key)).toEqual(["a", "c"]);
});

test("Claude Code rows are completed with newer versions the catalogue names", () => {
  const own = allRows(world({ claude })).filter((r) => r.source === "claude-code");
  const more = completeClaude(own.slice(0, 3), catalogue);
  expect(more.map((r) => [r.key, r.label])).toEqual([["claude-code:claude-opus-5", "Opus 5"]]);
});

test("search matches label or vendor, any case", () => {
  const rows = allRows(world({ keys: null }));
  expect(searchRows(rows, "anthropic").map((r) => r.key)).toEqual(["or:anthropic/claude-opus-5", "or:anthropic/claude-opus-4.5"]);
  expect(searchRows(rows, "LUNA").length).toBe(2);
});

test("recent rows: newest first, no duplicates, at most three, sign-in rows never", () => {
  const r = (key: string): PickerRow => ({ ...catalogue[0], key });
  for (const k of ["a", "b", "a", "c", "d"]) rememberRecent(r(k));
  rememberRecent({ ...r("claude-code-set-up"), signIn: true });
  expect(readRecent().map((e) => e.key)).toEqual(["d", "c", "a"]);
  localStorage.setItem(RECENT_MODELS_KEY, JSON.stringify([{ key: 1 }, "x", { source: "s", key: "k" }, { source: "s", key: "k" }]));
  expect(readRecent()).toEqual([{ source: "s", key: "k" }]);
});

test.each<[unknown, string, boolean, boolean]>([
  [{ usedTokens: 1500 }, "2K tokens", false, false],
  [{ usedTokens: 1500, windowTokens: null }, "2K tokens", false, false],
  [{ usedTokens: 750, windowTokens: 1000 }, "75%", false, true],
  [{ usedTokens: 899, windowTokens: 1000 }, "90%", true, true],
  [{ usedTokens: 5000, windowTokens: 1000 }, "100%", true, true],
])("context usage %j reads %s", (answer, text, near, long) => {
  const u = readContextUsage(answer)!;
  expect(contextPill(u)).toMatchObject({ text, near, long });
});

test("usage without a whole used count is no usage", () => {
  expect(readContextUsage({ usedTokens: -1 })).toBeNull();
  expect(readContextUsage({ usedTokens: 1.5, windowTokens: 10 })).toBeNull();
  expect(readContextUsage(null)).toBeNull();
  expect(usedPercent({ usedTokens: 1, windowTokens: null })).toBeNull();
});

test("effort words", () => {
  expect([null, "low", "xhigh", "max", "turbo"].map(effortLabel)).toEqual(["Default", "Low", "Extra high", "Max", "Turbo"]);
});

test.each([
  ["plan:auto", false],
  ["plan:turbo-2025", true],
  ["plan:", true],
  ["claude-code", false],
  [null, false],
])("retired hosted key %s: %s", (key, retired) => {
  expect(isRetiredModelKey(key)).toBe(retired);
});

test("a usage read without a window takes the one its model reported after an earlier turn", () => {
  expect(withKnownWindow({ usedTokens: 10, windowTokens: null }, "openai:gpt-x")).toEqual({ usedTokens: 10, windowTokens: null });
  withKnownWindow({ usedTokens: 10, windowTokens: 200_000 }, "openai:gpt-x");
  expect(withKnownWindow({ usedTokens: 50_000, windowTokens: null }, "openai:gpt-x")).toEqual({ usedTokens: 50_000, windowTokens: 200_000 });
  expect(withKnownWindow({ usedTokens: 5, windowTokens: null }, "plan:auto").windowTokens).toBeNull();
});
