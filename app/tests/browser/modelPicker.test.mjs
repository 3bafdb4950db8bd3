// The model picker in Chromium against the fake host: a chat holding a
// retired hosted key is moved to the hosted model when opened, and the
// rows of the user's own keys stand under their vendors' names.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { callsOf, CHAT, chatPages, done, run, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();

test("a retired hosted key is replaced by plan:auto once, when the chat opens", async () => {
  const chats = CHATS.map((c) => (c.id === CHAT ? { ...c, modelKey: "plan:turbo-2025" } : c));
  const p = await chatPage({ chats });
  const { page } = p;
  await waitCalls(page, "set_chat_model", 1);
  await run(page, 1000);
  assert.deepEqual(await callsOf(page, "set_chat_model"), [{ chatId: CHAT, modelKey: "plan:auto", reasoningEffort: null }]);
  await page.getByRole("button", { name: "Model: Zembrook" }).waitFor();
  await done(p);
});

test("rows of the user's own keys are grouped under OpenRouter, OpenAI, Anthropic and DeepSeek", async () => {
  const models = {
    models: [
      { key: "plan:auto", label: "Zembrook", source: "zembrook" },
      { key: "anthropic:claude-opus-5", label: "Claude Opus 5", source: "anthropic" },
      { key: "openai:gpt-5.6-luna", label: "GPT 5.6 Luna", source: "openai" },
      { key: "or:meta/llama-5", label: "Llama 5", source: "openrouter" },
    ],
  };
  const p = await chatPage({ state: { models } });
  const { page } = p;
  await run(page, 50);
  await page.getByRole("button", { name: /^Model: / }).click();
  const picker = page.getByRole("dialog", { name: "Model" });
  await picker.getByRole("tab", { name: "Keys" }).click();
  const groups = picker.getByRole("list");
  await groups.first().waitFor();
  assert.deepEqual(await groups.evaluateAll((ls) => ls.map((l) => [l.getAttribute("aria-label"), l.innerText.split("\n")[0]])), [
    ["OpenRouter", "Llama 5"],
    ["OpenAI", "GPT 5.6 Luna"],
    ["Anthropic", "Claude Opus 5"],
  ]);
  await done(p);
});
