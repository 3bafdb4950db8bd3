// @vitest-environment node
import { expect, test } from "vitest";
import { readShowInWindow, showChatStep } from "./windowEvents";

test.each([
  [{ screen: "home", item: "feedback" }, { screen: "home", item: "feedback" }],
  [{ screen: "home" }, { screen: "home", item: null }],
  [{ screen: "chat", chatId: "chat_1" }, { screen: "chat", sessionId: "local:chat_1" }],
  [{ screen: "chat", chatId: "../x" }, null],
  [{ screen: "chat" }, null],
  [{ screen: "ship", folder: "/g" }, null],
  ["home", null],
])("show in window %j", (payload, ask) => {
  expect(readShowInWindow(payload)).toEqual(ask);
});

const folders: Record<string, string> = { "local:chat_a": "/g/one", "local:chat_b": "/g/one", "local:chat_c": "/g/two" };
const folderOf = (s: string) => folders[s] ?? null;

test.each([
  ["nothing shown", "local:chat_a", null, "open"],
  ["the same chat", "local:chat_a", "local:chat_a", "open"],
  ["another chat of the same game", "local:chat_b", "local:chat_a", "ignore"],
  ["a chat of another game", "local:chat_c", "local:chat_a", "open"],
  ["a chat not listed", "local:chat_x", "local:chat_a", "open"],
] as const)("%s", (_n, ask, shown, step) => {
  expect(showChatStep(ask, shown, folderOf)).toBe(step);
});
