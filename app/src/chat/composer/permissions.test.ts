// @vitest-environment node
import { expect, test } from "vitest";
import { nextPermission, offeredPermissions, permissionFamily, permissionWord, shownPermission, type PermissionFamily } from "./permissions";
import type { ChatPermissionMode } from "../../ipc/contracts/snapshot";

test.each<[string, PermissionFamily, string[]]>([
  ["claude-code", "claude", ["Plan mode", "Ask before edits", "Edit automatically", "Full access"]],
  ["chatgpt", "chatgpt", ["Ask before edits", "Game folder only", "Full access"]],
  ["openrouter", "other", ["Ask before edits", "Game folder only"]],
])("a %s chat offers its modes", (source, family, labels) => {
  expect(permissionFamily(source)).toBe(family);
  expect(offeredPermissions(family).map((o) => o.label)).toEqual(labels);
});

test.each<[ChatPermissionMode | null, PermissionFamily, ChatPermissionMode, string]>([
  [null, "claude", "edits", "Auto-edit"],
  ["plan", "other", "edits", "Game folder"],
  ["full", "other", "edits", "Game folder"],
  ["plan", "chatgpt", "edits", "Game folder"],
  ["full", "chatgpt", "full", "Full access"],
  ["plan", "claude", "plan", "Plan mode"],
])("stored %s on %s shows %s (%s)", (stored, family, shown, word) => {
  const m = shownPermission(stored, family);
  expect(m).toBe(shown);
  expect(permissionWord(m, family)).toBe(word);
});

test.each<[ChatPermissionMode, PermissionFamily, ChatPermissionMode]>([
  ["plan", "claude", "ask"],
  ["ask", "claude", "edits"],
  ["edits", "claude", "plan"],
  ["full", "claude", "plan"],
  ["edits", "chatgpt", "ask"],
  ["full", "chatgpt", "ask"],
  ["ask", "other", "edits"],
])("the cycle from %s on %s goes to %s, never to full access", (from, family, to) => {
  expect(nextPermission(from, family)).toBe(to);
});
