// @vitest-environment node
import { describe, expect, test } from "vitest";
import { besideChoices, clampPercent, dividerKey, dragPercent, paneKey, splitLayout, type BesideKind } from "./layout";
import { emptyConversation } from "../../controller/turns";
import type { Chat } from "../../ipc/contracts/snapshot";

describe("widths and tabs", () => {
  test.each<[number, BesideKind, number | null, ReturnType<typeof splitLayout>]>([
    [1000, "chat", null, { mode: "side", percent: 50 }],
    [488, "chat", null, { mode: "side", percent: 50 }],
    [487, "chat", null, { mode: "tabs" }],
    [549, "publishing", null, { mode: "tabs" }],
    [550, "publishing", 64, { mode: "side", percent: 64 }],
    [439, "game", null, { mode: "tabs" }],
    // Beside the game: 42 % to start, but the main pane keeps 440 px.
    [1200, "game", null, { mode: "side", percent: 42 }],
    [880, "game", null, { mode: "side", percent: 50 }],
    // ...and never past 70 %.
    [500, "game", null, { mode: "side", percent: 70 }],
    [1000, "chat", 10, { mode: "side", percent: 30 }],
    [1000, "chat", 95, { mode: "side", percent: 70 }],
    [1000, "chat", Number.NaN, { mode: "side", percent: 50 }],
  ])("%i px beside a %s at %s", (width, kind, percent, want) => {
    expect(splitLayout(width, kind, percent)).toEqual(want);
  });

  test.each([
    ["ArrowLeft", 50, 45],
    ["ArrowRight", 50, 55],
    ["ArrowLeft", 32, 30],
    ["ArrowRight", 68, 70],
    ["ArrowRight", 70, 70],
    ["ArrowUp", 50, null],
    ["Home", 50, null],
  ] as const)("divider key %s at %i %%", (key, at, want) => {
    expect(dividerKey(key, at, "chat", 1000)).toBe(want);
  });

  test("a drag follows the pointer within the limits", () => {
    expect(dragPercent(600, 200, 1000, "chat")).toBe(40);
    expect(dragPercent(150, 200, 1000, "chat")).toBe(30);
    expect(dragPercent(2000, 200, 1000, "chat")).toBe(70);
    expect(dragPercent(500, 0, 0, "chat")).toBe(50);
    expect(clampPercent(20, "game", 1000)).toBe(44);
  });
});

test.each([
  [{ key: "1", ctrlKey: true }, "focus_main"],
  [{ key: "2", ctrlKey: true }, "focus_beside"],
  [{ key: "\\", ctrlKey: true }, "close_beside"],
  [{ key: "1", ctrlKey: true, shiftKey: true }, null],
  [{ key: "1", ctrlKey: true, altKey: true }, null],
  [{ key: "1", metaKey: true }, null],
  [{ key: "1" }, null],
  [{ key: "3", ctrlKey: true }, null],
])("pane key %o is %s", (e, want) => {
  expect(paneKey({ ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...e })).toBe(want);
});

test("the empty beside pane offers the other chats in list order, not archived, at most 8", () => {
  const chat = (n: number): Chat => ({
    id: `chat_${n}`,
    title: `Chat ${n}`,
    folderPath: "/games/Orbit",
    createdAt: "",
    updatedAt: new Date(Date.UTC(2026, 0, 1, 0, n)).toISOString(),
    appServerThreadId: null,
    projectIdentity: null,
    modelKey: null,
    reasoningEffort: null,
    permissionMode: null,
  });
  const chats = Array.from({ length: 12 }, (_, i) => chat(i + 1));
  const rows = besideChoices({ chats, conversation: emptyConversation(), pinnedAt: { chat_1: 5 }, archivedAt: { chat_11: 1 }, current: "local:chat_12", now: Date.UTC(2026, 0, 2) }, "local:chat_12");
  expect(rows.map((r) => r.sessionId)).toEqual(["local:chat_1", "local:chat_10", "local:chat_9", "local:chat_8", "local:chat_7", "local:chat_6", "local:chat_5", "local:chat_4"]);
  expect(rows[0]).toMatchObject({ title: "Chat 1", headline: "Orbit", when: "23 h" });
  expect(besideChoices({ chats: [chat(1)], conversation: emptyConversation(), pinnedAt: {}, archivedAt: {}, current: "local:chat_1", now: 0 }, "local:chat_1")).toEqual([]);
});
