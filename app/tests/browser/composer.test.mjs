// The composer's files and assets in Chromium against the fake host, on
// Playwright's clock: files and folders dropped on the window, an "@" asset
// picked, a queued message that keeps its file until the turn ends, a long
// paste staged and put back, and the own-AI usage meter.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { axe, callsOf, CHAT, chatPages, done, run, shot, pastePicture, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();

// The shell reports a drop on the window with the files' paths and where
// the pointer let go.
async function drop(page, paths) {
  const box = await page.getByRole("textbox", { name: "Message" }).boundingBox();
  const position = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("zembrook://drag-drop"));
  await page.evaluate(([p, at]) => window.__ZEMBROOK_FAKE_HOST__.emit("zembrook://drag-drop", { paths: p, position: at }), [paths, position]);
}

const pictures = Array.from({ length: 12 }, (_, i) => `/home/me/art/p${String(i).padStart(2, "0")}.png`);

test("files and a folder dropped on the chat are staged, the rest left out, and go with the message", async () => {
  const p = await chatPage({ state: { folders: { "/home/me/art": pictures } } });
  const { page } = p;
  await drop(page, ["/home/me/notes.txt", "/home/me/art"]);
  const chips = page.getByRole("list", { name: "Attachments" }).getByRole("listitem");
  await page.getByText("5 files were left out: a message carries at most 8.").waitFor();
  assert.equal(await chips.count(), 8);
  assert.deepEqual(await callsOf(page, "expand_dropped_folders"), [{ paths: ["/home/me/notes.txt", "/home/me/art"] }]);
  const [inspect] = await callsOf(page, "inspect_dropped_attachments");
  assert.deepEqual(inspect, { paths: ["/home/me/notes.txt", ...pictures.slice(0, 7)], imagesAllowed: true });
  await shot(page, "chat-composer-dropped");
  assert.deepEqual(await axe(page), []);
  // A message of attachments alone names them.
  await page.getByRole("button", { name: "Send" }).click();
  await waitCalls(page, "send_director_message", 1);
  const [sent] = await callsOf(page, "send_director_message");
  assert.equal(sent.attachments.length, 8);
  assert.ok(sent.attachments.every((a) => a.startsWith("/staged/")));
  assert.equal(sent.message, `Attached: notes.txt, ${pictures.slice(0, 7).map((x) => x.split("/").pop()).join(", ")}`);
  assert.equal(await chips.count(), 0);
  await done(p);
});

const SHA = "c".repeat(64);
const hero = { reference: { source: "project", referenceId: `asset_${SHA}`, sha256: SHA, projectRelativePath: "art/hero.png" }, displayName: "hero.png", displayPath: "res://art/hero.png", byteLength: 512, availability: "available", unavailableReason: null, previewAvailable: true, context: "Current project", addedAt: null };
const dot = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/Vd7Z1wAAAABJRU5ErkJggg==";

test("an @ asset: the search holds Send, Esc closes it, a pick becomes a chip and goes with the message", async () => {
  const p = await chatPage({ state: { assets: [hero, { ...hero, reference: { source: "library", referenceId: `asset_${"d".repeat(64)}`, sha256: "d".repeat(64) }, displayName: "heron.ogg", previewAvailable: false, availability: "missing", unavailableReason: "The file is gone." }], assetPreviews: { [hero.reference.referenceId]: dot } } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.pressSequentially("Swap in @zz");
  await run(page, 200);
  await page.getByText("No asset matches that.").waitFor();
  // Send waits for the search.
  await box.press("Enter");
  await page.getByText("Pick an asset, or press Esc to close the search.").waitFor();
  assert.equal((await callsOf(page, "send_director_message")).length, 0);
  await box.press("Escape");
  await waitCalls(page, "cancel_director_asset_search", 1);
  assert.equal(await page.getByRole("listbox", { name: "Assets" }).count(), 0);
  await box.fill("Swap in ");
  await box.pressSequentially("@her");
  await run(page, 200);
  const list = page.getByRole("listbox", { name: "Assets" });
  await list.getByRole("option", { name: /hero\.png/ }).waitFor();
  await list.getByRole("option", { name: /heron\.ogg.*The file is gone\./ }).waitFor();
  assert.deepEqual((await callsOf(page, "search_director_assets")).at(-1), { chatId: CHAT, query: "her", limit: 20 });
  await page.waitForFunction(() => document.querySelector(".zb-asset-row img") !== null);
  await shot(page, "chat-composer-assets");
  assert.deepEqual(await axe(page), []);
  // The missing one cannot be picked; Enter takes the highlighted row.
  await box.press("ArrowDown");
  await box.press("Enter");
  assert.equal(await page.getByRole("list", { name: "Assets for the next message" }).count(), 0);
  await box.press("ArrowDown");
  await box.press("Enter");
  await page.getByRole("list", { name: "Assets for the next message" }).getByText("@hero.png").waitFor();
  assert.equal(await box.inputValue(), "Swap in ");
  await box.pressSequentially("for the player");
  await box.press("Enter");
  await waitCalls(page, "send_director_message", 1);
  const [sent] = await callsOf(page, "send_director_message");
  assert.equal(sent.message, "Swap in for the player");
  assert.deepEqual(sent.assetReferences, [hero.reference]);
  await done(p);
});

test("a message queued with a file keeps it and sends both when the turn ends", async () => {
  const long = { steps: [{ at: 3000, result: { assistantText: "" } }] };
  const quick = { steps: [{ at: 100, message: { id: "r2", role: "assistant", content: "Saw the picture." } }, { at: 200, result: { assistantText: "Saw the picture." } }] };
  const png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==";
  const p = await chatPage({ scripts: [long, quick], state: { attachmentPreviews: { "/staged/1/picked.png": png } } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 500);
  await page.getByRole("button", { name: "Attach files" }).click();
  const chips = page.getByRole("list", { name: "Attachments" });
  await chips.getByText("picked.png").waitFor();
  // The picture chip shows the program's preview of the staged copy.
  await page.waitForFunction((src) => document.querySelector(".zb-chip img")?.getAttribute("src") === src, png);
  assert.deepEqual(await callsOf(page, "preview_director_attachment"), [{ path: "/staged/1/picked.png" }]);
  await box.fill("What is in this picture?");
  // Ctrl+Enter takes only text into the running turn: this one is queued.
  await box.press("Control+Enter");
  const queue = page.getByRole("region", { name: "1 queued · sends when this turn ends" });
  await queue.getByText("1 attached").waitFor();
  assert.equal(await chips.count(), 0);
  assert.deepEqual(await callsOf(page, "message_director_subagent"), []);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("zembrook.desktop.queued-sends.v1")))[`local:${CHAT}`].messages[0].message.attachments.map((a) => a.displayName), ["picked.png"]);
  assert.equal((await callsOf(page, "send_director_message")).length, 1);
  // What is typed meanwhile stays in the box when the queue sends.
  await box.fill("Next idea");
  await run(page, 3000);
  await page.getByText("Saw the picture.").waitFor();
  assert.equal(await box.inputValue(), "Next idea");
  const sends = await callsOf(page, "send_director_message");
  assert.deepEqual(sends.map((s) => [s.message, (s.attachments ?? []).length]), [
    ["Build a level", 0],
    ["What is in this picture?", 1],
  ]);
  assert.match(sends[1].attachments[0], /^\/staged\/\d+\/picked\.png$/);
  await page.locator(".zb-user", { hasText: "What is in this picture?" }).getByText("picked.png").waitFor();
  await done(p);
});

test("a paste past 20 KB becomes a text file, Paste as text puts it back, Attach as .txt stages the box", async () => {
  const p = await chatPage();
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  const text = Array.from({ length: 600 }, (_, i) => `line ${i} of a long log that was pasted`).join("\n");
  await box.focus();
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
  const chips = page.getByRole("list", { name: "Attachments" });
  await chips.getByText("Pasted text · 600 lines").waitFor();
  await page.getByText("Attached as a .txt file: the paste would take this message over 20 KB.").waitFor();
  assert.equal(await box.inputValue(), "");
  await chips.getByRole("button", { name: "Paste as text" }).click();
  assert.equal(await chips.count(), 0);
  assert.equal(await box.inputValue(), text);
  await page.getByText(/^Too long to send \(2\d\.\d KB of 20 KB\)\. Shorten it, or attach it as a \.txt file\./).waitFor();
  await page.getByRole("button", { name: "Attach as .txt" }).click();
  await chips.getByText("pasted-text.txt").waitFor();
  assert.equal(await box.inputValue(), "");
  assert.deepEqual((await callsOf(page, "stage_text_attachment")).map((a) => a.text === text), [true, true]);
  await done(p);
});

test("a pasted markdown message is named and folds after 12 lines", async () => {
  const md = `# Level notes\n\n${Array.from({ length: 40 }, (_, i) => `- item ${i}: ${"detail ".repeat(10)}`).join("\n")}`;
  const p = await chatPage({ messages: [{ id: "m1", role: "user", content: md }, { id: "m2", role: "assistant", content: "Read them." }] });
  const { page } = p;
  const bubble = page.locator(".zb-user").first();
  await bubble.getByText(/^Pasted markdown · 42 lines · \d KB$/).waitFor();
  assert.equal(await bubble.getByText("- item 20:").count(), 0);
  await bubble.getByRole("button", { name: "Show all" }).click();
  await bubble.getByText(/- item 39:/).waitFor();
  await done(p);
});

const claude = { value: { installed: true, signedIn: true, models: [{ id: "default", label: "Default", isDefault: true, effortLevels: [], resolvedModel: "Opus 4.5" }] } };
const window_ = (minutes, usedPercent, inHours) => ({ minutes, scope: null, usedPercent, resetsAt: Math.floor(Date.now() / 1000) + inHours * 3600, limiting: false });

test("the own-AI meter shows the most used window, reads the usage again when opened", async () => {
  const chats = CHATS.map((c, i) => (i === 0 ? { ...c, modelKey: "claude-code", reasoningEffort: null } : c));
  const p = await chatPage({
    chats,
    table: { claude_code_status: claude },
    state: {
      ownAiUsage: { claude: { reportedAtMs: 1, status: null, windows: [window_(300, 12, 2), window_(10080, 80, 60)] }, chatgpt: null },
      planUsage: { claude: { reportedAtMs: Date.now() + 1000, status: null, windows: [window_(300, 15, 2), window_(10080, 92, 60)] }, chatgpt: null },
    },
  });
  const { page } = p;
  const pill = page.getByRole("button", { name: /^Plan usage: / });
  await page.getByRole("button", { name: "Plan usage: 20% left · weekly limit" }).waitFor();
  assert.match(await pill.getAttribute("class"), /zb-usage-near/);
  await pill.click();
  await waitCalls(page, "claude_plan_usage", 1);
  await page.getByRole("button", { name: "Plan usage: 8% left · weekly limit" }).waitFor();
  assert.match(await pill.getAttribute("class"), /zb-usage-close/);
  const panel = page.getByRole("dialog", { name: "Plan usage" });
  await panel.getByText("5-hour limit").waitFor();
  await panel.getByText("Weekly limit").waitFor();
  await panel.getByText("92% used").waitFor();
  await panel.getByText("Resets in 3 days").waitFor();
  await shot(page, "chat-usage-meter");
  assert.deepEqual(await axe(page), []);
  await done(p);
});

test("context chips: an empty Debugger says so; the last run's Output goes under the message as a block", async () => {
  const p = await chatPage({ state: { lastRun: { text: "Player ready\nERROR: res://player.gd:7 - Invalid call\n", bytes: 52, truncated: false, startedAt: null, endedAt: null, ended: true, running: false, exitCode: 1, reason: "script_error" } } });
  const { page } = p;
  const row = page.getByRole("group", { name: "Context for the next message" });
  await row.getByRole("button", { name: "+ Debugger" }).click();
  await page.getByText("The Debugger has no errors or warnings.").waitFor();
  await row.getByRole("button", { name: "+ Output" }).click();
  await row.getByRole("button", { name: "Remove Output" }).waitFor();
  await shot(page, "chat-composer-context");
  assert.deepEqual(await axe(page), []);
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Why does it crash?");
  await box.press("Enter");
  await waitCalls(page, "send_director_message", 1);
  const [sent] = await callsOf(page, "send_director_message");
  assert.equal(
    sent.message,
    "Why does it crash?\n\nThe last run's Output (exit 1, script error):\n```\nPlayer ready\nERROR: res://player.gd:7 - Invalid call\n```\nFind the cause in the game's scripts and scenes, fix it, and tell me what you changed.",
  );
  assert.equal(await row.getByRole("button", { name: "+ Output" }).count(), 1);
  await done(p);
});

test("a model that cannot see pictures marks an image chip and holds Send", async () => {
  const chats = CHATS.map((c, i) => (i === 0 ? { ...c, modelKey: "deepseek:deepseek-flash", reasoningEffort: null } : c));
  const p = await chatPage({ chats });
  const { page } = p;
  await page.getByRole("button", { name: "Attach files" }).click();
  const chip = page.getByRole("list", { name: "Attachments" }).getByRole("listitem");
  await chip.getByText("picked.png").waitFor();
  assert.deepEqual(await callsOf(page, "pick_director_attachments"), [{ imagesAllowed: false }]);
  assert.match(await chip.getAttribute("class"), /zb-chip-blocked/);
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("What is this?");
  await box.press("Enter");
  const reason = await chip.getAttribute("title");
  assert.ok(reason);
  await page.getByRole("status").filter({ hasText: reason }).waitFor();
  assert.equal((await callsOf(page, "send_director_message")).length, 0);
  await chip.getByRole("button", { name: "Remove picked.png" }).click();
  await box.press("Enter");
  await waitCalls(page, "send_director_message", 1);
  await done(p);
});

test("permissions: Shift+Tab cycles past full access, a refusal puts the mode back, the menu picks one", async () => {
  const chats = CHATS.map((c, i) => (i === 0 ? { ...c, modelKey: "claude-code", reasoningEffort: null, permissionMode: "edits" } : c));
  const p = await chatPage({ chats, table: { claude_code_status: claude } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await page.getByRole("button", { name: "Permissions · Ctrl+Shift+M: Auto-edit" }).waitFor();
  await box.press("Shift+Tab");
  await page.getByRole("button", { name: "Permissions · Ctrl+Shift+M: Plan mode" }).waitFor();
  await box.press("Control+Shift+M");
  await page.getByRole("button", { name: "Permissions · Ctrl+Shift+M: Ask before edits" }).waitFor();
  await waitCalls(page, "set_chat_permission_mode", 2);
  assert.deepEqual(await callsOf(page, "set_chat_permission_mode"), [
    { chatId: CHAT, permissionMode: "plan" },
    { chatId: CHAT, permissionMode: "ask" },
  ]);
  await page.evaluate(() => (window.__ZEMBROOK_FAKE_TURNS__.state.refuse = { set_chat_permission_mode: "chat_not_found" }));
  await box.press("Shift+Tab");
  await page.getByText("Couldn't change permissions. Try again.").waitFor();
  await page.getByRole("button", { name: "Permissions · Ctrl+Shift+M: Ask before edits" }).waitFor();
  await page.evaluate(() => (window.__ZEMBROOK_FAKE_TURNS__.state.refuse = {}));
  await page.getByRole("button", { name: /^Permissions · Ctrl\+Shift\+M: / }).click();
  const menu = page.getByRole("dialog", { name: "Permissions · Ctrl+Shift+M" });
  await menu.getByRole("button", { name: /Full access/ }).waitFor();
  await shot(page, "chat-permissions");
  assert.deepEqual(await axe(page), []);
  await menu.getByRole("button", { name: /Full access/ }).click();
  await page.getByRole("button", { name: "Permissions · Ctrl+Shift+M: Full access" }).waitFor();
  assert.equal(await page.evaluate((id) => window.__ZEMBROOK_FAKE_TURNS__.state.chats.find((c) => c.id === id).permissionMode, CHAT), "full");
  await done(p);
});

test("a queued picture the chat's model can no longer see stays queued, paused", async () => {
  const p = await chatPage({ scripts: [{ steps: [{ at: 3000, result: { assistantText: "" } }] }] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 500);
  await page.getByRole("button", { name: "Attach files" }).click();
  await page.getByRole("list", { name: "Attachments" }).getByText("picked.png").waitFor();
  await box.fill("Use this picture");
  await box.press("Enter");
  const queue = page.getByRole("region", { name: "1 queued · sends when this turn ends" });
  await queue.getByText("1 attached").waitFor();
  // The chat moves to a model without pictures while the turn runs.
  await page.evaluate((id) => (window.__ZEMBROOK_FAKE_TURNS__.state.chats.find((c) => c.id === id).modelKey = "deepseek:deepseek-flash"), CHAT);
  await run(page, 3000);
  await queue.getByText("Paused: the last turn didn't finish").waitFor();
  await queue.getByText("Use this picture").waitFor();
  assert.equal((await callsOf(page, "send_director_message")).length, 1);
  await done(p);
});

test("a pasted picture that stages nothing says so; a picker closed without a choice says nothing", async () => {
  const p = await chatPage();
  const { page } = p;
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ pick_director_attachments: { value: [] }, stage_pasted_attachment: { value: [] } }));
  await pastePicture(page);
  const unreadable = page.getByText("Couldn’t read that image from the clipboard. Save it to a file and attach it.");
  await unreadable.waitFor();
  assert.deepEqual(await callsOf(page, "stage_pasted_attachment"), [{ data: "cG5n" }]);
  // The picker comes back empty: the line goes and nothing takes its place.
  await page.getByRole("button", { name: "Attach files" }).click();
  await unreadable.waitFor({ state: "detached" });
  assert.equal(await page.locator(".zb-composer [role=status]").count(), 0);
  await done(p);
});
