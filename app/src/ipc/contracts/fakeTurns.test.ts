// The scripted turns of the fake host answer what the page's validators
// accept: snapshots whole, by list and by turn read, and operation ids.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { normalizeAppSnapshot, normalizeChat } from "./snapshot";
import { readChangedFiles, readFileVersions, readTurnChanges } from "./turnFiles";
import { readAccountModels } from "./models";
import { readPeek } from "../../chat/list/chatRows";
import { readDeleteAnswer } from "../../controller/chatReads";
import { readOperationId } from "./turn";
import { readChatMessages } from "./chatMessages";
import { readAttachments, readDroppedFiles } from "../../chat/composer/attachments";
import { readAssetSearch } from "../../chat/composer/assets";
import { readFirstOpenLines } from "./firstOpen";

// Tests run from app/.
const root = join(process.cwd(), "../tests/fakes/web-host");
const CHAT = { id: "chat_00000000-0000-4000-8000-000000000001", title: "Star Hopper", folderPath: "/g", folderFilesystemIdentity: "fs", createdAt: "2026-03-01T10:00:00Z", updatedAt: "2026-03-01T10:00:00Z", appServerThreadId: null, projectIdentity: null, modelKey: null, reasoningEffort: null, permissionMode: null };

type Turns = {
  setChats(c: unknown[]): void;
  setMessages(id: string, m: unknown[]): void;
  change(id: string, m: unknown): void;
  snapshot(args: unknown): unknown;
  mint(): unknown;
};

test("the turn host's answers pass the page's validators", () => {
  // The host scripts run as they do in the page.
  window.eval(readFileSync(join(root, "webHost.js"), "utf8"));
  window.eval(readFileSync(join(root, "turns/turnHost.js"), "utf8"));
  const turns = (window as unknown as { __ZEMBROOK_FAKE_TURNS__: Turns }).__ZEMBROOK_FAKE_TURNS__;
  turns.setChats([CHAT]);
  turns.setMessages(CHAT.id, [{ id: "m1", role: "user", content: "hi" }, { id: "m2", role: "assistant", action: { callId: "c", tool: "Read", status: "done" } }]);
  const full = normalizeAppSnapshot(turns.snapshot({ chatId: CHAT.id }));
  expect(full.messages.map((m) => m.id)).toEqual(["m1", "m2"]);
  expect(normalizeAppSnapshot(turns.snapshot({ chatId: null, chatsOnly: true })).activeChat).toBeNull();
  turns.change(CHAT.id, { id: "m2", role: "assistant", content: "done now" });
  const after = normalizeAppSnapshot(turns.snapshot({ chatId: CHAT.id, chatsOnly: true, messagesAfter: { id: "m1", known: [{ id: "m2", revision: 0 }] } }));
  expect(after.messages.map((m) => [m.id, m.revision])).toEqual([["m2", 1]]);
  expect(readOperationId(turns.mint())).toMatch(/^00000000-0000-4000-8000-/);
});

test("the turn host's chat, file and model answers pass the page's validators", async () => {
  window.eval(readFileSync(join(root, "webHost.js"), "utf8"));
  window.eval(readFileSync(join(root, "turns/turnHost.js"), "utf8"));
  const w = window as unknown as { __ZEMBROOK_FAKE_TURNS__: Turns & { setTurnFiles(id: string, t: unknown): void }; __ZEMBROOK_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } };
  const turns = w.__ZEMBROOK_FAKE_TURNS__;
  const call = (c: string, a?: unknown) => w.__ZEMBROOK_IPC__.invoke(c, a);
  turns.setChats([CHAT]);
  turns.setMessages(CHAT.id, [{ id: "m1", role: "user", content: "hi" }, { id: "m2", role: "assistant", content: "done" }]);
  turns.setTurnFiles(CHAT.id, { turn: "t1", messageId: "m2", files: [{ path: "a.gd", change: "modified", now: "asLeft", revertible: true, by: [""], over: [], added: 2, removed: 1 }], versions: { "a.gd": { before: "a\n", after: "b\n" } } });
  expect(readTurnChanges(await call("chat_turn_changes", { chatId: CHAT.id })).turns).toEqual([{ turn: "t1", files: 1, added: 2, removed: 1, messageId: "m2", reverted: false }]);
  expect(readChangedFiles(await call("turn_changed_files", { chatId: CHAT.id, turn: "t1" })).map((f) => f.path)).toEqual(["a.gd"]);
  expect(readFileVersions(await call("turn_file_versions", { chatId: CHAT.id, turn: "t1", path: "a.gd" }))).toEqual({ before: "a\n", after: "b\n", unreadable: null });
  expect(readFileVersions(await call("turn_file_versions", { chatId: CHAT.id, turn: "t1", path: "b.gd" })).unreadable).toBe("notKept");
  expect(readAccountModels(await call("account_models")).map((r) => r.key)).toEqual(["plan:auto"]);
  expect(normalizeChat(await call("set_chat_model", { chatId: CHAT.id, modelKey: "plan:auto", reasoningEffort: null })).modelKey).toBe("plan:auto");
  expect(normalizeChat(await call("rename_chat", { chatId: CHAT.id, title: "Renamed" })).title).toBe("Renamed");
  const made = normalizeChat(await call("create_chat", { title: "New chat", folderPath: "/g" }));
  await call("set_chat_pinned", { chatId: made.id, pinned: true });
  expect(Object.keys(normalizeAppSnapshot(turns.snapshot({ chatId: null, chatsOnly: true })).chatPinnedAt)).toEqual([made.id]);
  expect(readPeek(await call("chat_peek", { chatId: CHAT.id })).messages.map((m) => m.content)).toEqual(["done", "hi"]);
  expect(readChatMessages(await call("chat_messages", { chatId: CHAT.id }), CHAT.id).map((m) => m.content)).toEqual(["hi", "done"]);
  expect(readDeleteAnswer(await call("delete_chats", { chatIds: [made.id] }), [made.id])).toEqual({ historyCleanup: "complete" });
});

test("the turn host's drop, asset and usage answers pass the page's validators", async () => {
  window.eval(readFileSync(join(root, "webHost.js"), "utf8"));
  window.eval(readFileSync(join(root, "turns/turnHost.js"), "utf8"));
  const w = window as unknown as { __ZEMBROOK_FAKE_TURNS__: Turns & { state: Record<string, unknown> }; __ZEMBROOK_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } };
  const turns = w.__ZEMBROOK_FAKE_TURNS__;
  const call = (c: string, a?: unknown) => w.__ZEMBROOK_IPC__.invoke(c, a);
  const sha = "b".repeat(64);
  turns.setChats([CHAT]);
  turns.state.folders = { "/art": Array.from({ length: 12 }, (_, i) => `/art/p${String(i).padStart(2, "0")}.png`) };
  turns.state.assets = [{ reference: { source: "library", referenceId: `asset_${sha}`, sha256: sha, projectRelativePath: "hero.png" }, displayName: "hero.png", displayPath: "Library", byteLength: 5, availability: "available", unavailableReason: null, previewAvailable: true, context: null, addedAt: null }];
  turns.state.ownAiUsage = { claude: { reportedAtMs: 1, status: null, windows: [{ minutes: 300, scope: null, usedPercent: 50, resetsAt: null, limiting: false }] }, chatgpt: null };
  const dropped = readDroppedFiles(await call("expand_dropped_folders", { paths: ["/a.txt", "/art"] }));
  expect(dropped).toEqual({ files: ["/a.txt", "/art/p00.png", "/art/p01.png", "/art/p02.png", "/art/p03.png", "/art/p04.png", "/art/p05.png", "/art/p06.png"], leftOut: 5 });
  expect(readAttachments(await call("inspect_dropped_attachments", { paths: dropped.files, imagesAllowed: true })).map((a) => a.kind)).toEqual(["text", ...Array<string>(7).fill("image")]);
  expect(readAttachments(await call("stage_text_attachment", { text: "é" }))[0].byteLength).toBe(2);
  expect(readAssetSearch(await call("search_director_assets", { chatId: CHAT.id, query: "HER", limit: 5 })).items.map((i) => i.displayName)).toEqual(["hero.png"]);
  expect(normalizeAppSnapshot(turns.snapshot({ chatId: CHAT.id })).ownAiUsage.claude?.windows).toHaveLength(1);
});

test("the turn host's run errors, captures and picked asset files pass the page's validators", async () => {
  window.eval(readFileSync(join(root, "webHost.js"), "utf8"));
  window.eval(readFileSync(join(root, "turns/turnHost.js"), "utf8"));
  const { readRunErrors } = await import("../../chat/composer/context");
  const { readEditorCapture, readGameFrame, readGamePoint } = await import("../../chat/composer/captures");
  const { readPickedAssetFile } = await import("../../chat/composer/assets");
  const w = window as unknown as { __ZEMBROOK_FAKE_TURNS__: Turns & { state: Record<string, unknown> }; __ZEMBROOK_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } };
  const turns = w.__ZEMBROOK_FAKE_TURNS__;
  const call = (c: string, a?: unknown) => w.__ZEMBROOK_IPC__.invoke(c, a);
  const sha = "c".repeat(64);
  turns.setChats([CHAT]);
  turns.state.runErrors = ["E boom"];
  turns.state.gameFrame = { image: "data:image/png;base64,iVBORw0KGgo=", width: 4, height: 2, seconds: 1 };
  turns.state.gameNodes = [{ x0: 0, y0: 0, x1: 2, y1: 2, path: "/root/A", name: "A" }];
  turns.state.pickedAssets = [{ reference: { source: "computer", referenceId: `asset_${sha}`, sha256: sha, grantId: "g" }, displayName: "a.png", displayPath: "/a.png", byteLength: 1, availability: "available", unavailableReason: null, previewAvailable: false, context: null }];
  expect(readRunErrors(await call("play_run_errors", { chatId: CHAT.id }))).toEqual({ errors: ["E boom"], count: 1, gameErrors: ["E boom"] });
  expect(readEditorCapture(await call("editor_capture", { chatId: CHAT.id, target: "viewport_3d" }), "viewport_3d").displayName).toBe("viewport_3d.png");
  expect(readGameFrame(await call("capture_game_frame")).width).toBe(4);
  expect(readGamePoint(await call("pick_game_point", { x: 1, y: 1 }))).toEqual({ path: "/root/A", name: "A" });
  expect(readGamePoint(await call("pick_game_point", { x: 3, y: 1 }))).toBeNull();
  expect(readPickedAssetFile(await call("pick_director_asset_file"))?.displayName).toBe("a.png");
  expect(readPickedAssetFile(await call("pick_director_asset_file"))).toBeNull();
});

test("the turn host's journal answers are read as the page's undo reads them", async () => {
  window.eval(readFileSync(join(root, "webHost.js"), "utf8"));
  window.eval(readFileSync(join(root, "turns/turnHost.js"), "utf8"));
  const { planCodeUndo } = await import("../../controller/cards");
  const w = window as unknown as { __ZEMBROOK_FAKE_TURNS__: Turns & { state: Record<string, Record<string, unknown>> }; __ZEMBROOK_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } };
  const call = (c: string, a?: unknown) => w.__ZEMBROOK_IPC__.invoke(c, a);
  expect(planCodeUndo(await call("director_code_journal", { chatId: CHAT.id }))).toMatchObject({ ok: false, reason: "director_code_journal_empty" });
  w.__ZEMBROOK_FAKE_TURNS__.state.journal[CHAT.id] = { recorded: true, document: { schemaVersion: "zembrook.directorCodeChange.v1", changes: [{ changeId: "c1", path: "res://a.gd", sourceBefore: "", atUnixMs: 1 }] } };
  expect(planCodeUndo(await call("director_code_journal", { chatId: CHAT.id }))).toMatchObject({ ok: true, relativePath: "a.gd" });
  expect(await call("record_brief_world_kind", { chatId: CHAT.id, worldKind: "3d" })).toBe("3d");
});

test("the turn host's live-part answers pass the page's validators; a stopped agent's step turns stopped", async () => {
  const { readEditorBusy, readBlenderCallActivity } = await import("./liveTurn");
  const w = window as unknown as { __ZEMBROOK_FAKE_TURNS__: Turns & { state: Record<string, unknown> }; __ZEMBROOK_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } };
  const turns = w.__ZEMBROOK_FAKE_TURNS__;
  const call = (c: string, a?: unknown) => w.__ZEMBROOK_IPC__.invoke(c, a);
  turns.setChats([CHAT]);
  turns.setMessages(CHAT.id, [{ id: "m1", role: "user", content: "hi" }, { id: "m2", role: "assistant", action: { callId: "a1", tool: "spawn_agent", status: "running", agent: { role: "Artist" } } }]);
  turns.state.agentHolds = { [CHAT.id]: { a1: ["res://a.gd"] } };
  turns.state.blender = { "/g": { startedAtMs: 1, elapsedMs: 2, asset: "tree", idleMs: 3 } };
  expect(readEditorBusy(await call("editor_busy"))).toEqual({ chatId: null, doing: [] });
  expect(readBlenderCallActivity(await call("blender_call_activity", { folder: "/g" }))?.idleMs).toBe(3);
  expect(readBlenderCallActivity(await call("blender_call_activity", { folder: "/other" }))).toBeNull();
  expect(normalizeAppSnapshot(turns.snapshot({ chatId: CHAT.id })).agentMarks.get(CHAT.id)?.holds).toEqual({ a1: ["res://a.gd"] });
  await call("stop_director_subagent", { chatId: CHAT.id, callId: "a1" });
  const after = normalizeAppSnapshot(turns.snapshot({ chatId: CHAT.id })).messages.at(-1)!;
  expect(JSON.parse(after.content.slice("ZEMBROOK_ACTION:".length))).toMatchObject({ status: "failed", code: "agent_stopped" });
  await call("set_ui_choice", { name: "transcriptView", value: "verbose" });
  expect(await call("ui_choices_setting")).toEqual({ transcriptView: "verbose" });
});

test("the turn host's first-open thread passes the page's validator", async () => {
  window.eval(readFileSync(join(root, "webHost.js"), "utf8"));
  window.eval(readFileSync(join(root, "turns/turnHost.js"), "utf8"));
  const w = window as unknown as { __ZEMBROOK_FAKE_TURNS__: { state: Record<string, unknown> }; __ZEMBROOK_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } };
  const sessionId = `local:${CHAT.id}`;
  expect(readFirstOpenLines(await w.__ZEMBROOK_IPC__.invoke("read_first_open_thread", { sessionId }))).toEqual([]);
  w.__ZEMBROOK_FAKE_TURNS__.state.firstOpen = { [sessionId]: { thread: { sessionId, heldPrompt: "A platformer", lines: [{ speaker: "You", text: "A platformer" }], flushed: true }, flushed: true } };
  expect(readFirstOpenLines(await w.__ZEMBROOK_IPC__.invoke("read_first_open_thread", { sessionId }))).toEqual([{ speaker: "You", text: "A platformer" }]);
});
