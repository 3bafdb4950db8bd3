import { describe, expect, test } from "vitest";
import { filterShortcuts, paletteMatches, windowCommands, type CommandContext } from "./commands";
import { TEXT } from "../text/text";

const ctx: CommandContext = { screen: "home", dock: false, activeProject: false, projectOpening: false, chatCount: 0, run: () => {} };

describe("palette", () => {
  test("an empty query lists every available command but the palette", () => {
    const all = paletteMatches(windowCommands(ctx), "  ");
    expect(all.map((c) => c.id)).not.toContain("command_palette");
    expect(all.map((c) => c.id)).not.toContain("new_chat");
    expect(all.map((c) => c.id)).not.toContain("go_home");
  });
  test.each([
    ["set", ["settings"]],
    ["new chat", []],
    ["new", ["new_project"]],
    ["zip", ["import_project"]],
    ["(", []],
    [".godot", ["open_project", "import_project"]],
  ])("%j", (q, ids) => {
    expect(paletteMatches(windowCommands(ctx), q).map((c) => c.id)).toEqual(ids);
  });
  test("in a chat New chat matches; no other chat gives the reason", () => {
    const cmds = windowCommands({ ...ctx, screen: "chat", activeProject: true, chatCount: 1 });
    expect(paletteMatches(cmds, "new chat").map((c) => c.id)).toEqual(["new_chat"]);
    expect(cmds.find((c) => c.id === "next_chat")?.reason).toBe("There is no other chat to switch to.");
    expect(windowCommands({ ...ctx, dock: true }).find((c) => c.id === "command_palette")?.shortcut).toBeNull();
  });
});

describe("shortcut sheet", () => {
  test("filters by keys and drops empty groups", () => {
    const g = filterShortcuts(TEXT.shortcuts.groups, "ctrl+o");
    expect(g.map((x) => x.rows.map((r) => r.action))).toEqual([["Open project…"]]);
    expect(filterShortcuts(TEXT.shortcuts.groups, "nothing here")).toEqual([]);
  });
});
