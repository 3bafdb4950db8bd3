import { afterEach, describe, expect, test, vi } from "vitest";
import { setWindowEditorChannel } from "../host/editorChannel";
import { canOpenInEditor, listenForOpenPath, openFileLabel, openInEditor, setOpenFileEditor, setOpenFileFailure, setOpenFileProject } from "./openInEditor";

afterEach(() => {
  setOpenFileProject(null);
  setOpenFileEditor(null);
  setOpenFileFailure(null);
  setWindowEditorChannel(null);
});

function outside() {
  const open = vi.fn((_full: string, _line: number | null) => Promise.resolve());
  setOpenFileEditor({ name: "VS Code", open });
  return open;
}

function channel() {
  const sent: unknown[] = [];
  setWindowEditorChannel((m) => sent.push(JSON.parse(m)));
  return sent;
}

describe("opening a project file", () => {
  test.each([
    // folder, editor, channel, path -> where it goes, label
    ["/home/me/game/", true, false, "res://scripts//player.gd", "outside:/home/me/game/scripts/player.gd", "Open in VS Code (line 7)"],
    ["C:\\games\\g", true, true, "res://a/b.gd", "outside:C:\\games\\g\\a\\b.gd", "Open in VS Code (line 7)"],
    ["/g", true, true, "res://main.TSCN", "channel", "Open in Godot editor (line 7)"],
    ["/g", true, false, "res://main.tscn", "outside:/g/main.tscn", "Open in VS Code (line 7)"],
    ["/g", false, true, "res://a.gd", "channel", "Open in Script editor (line 7)"],
    [null, true, true, "res://a.gd", "channel", "Open in VS Code (line 7)"],
  ])("folder %j, outside %j, channel %j, %j", async (folder, hasOutside, hasChannel, path, where, label) => {
    setOpenFileProject(folder);
    const open = hasOutside ? outside() : null;
    const sent = hasChannel ? channel() : [];
    expect(openFileLabel(path, 7)).toBe(label);
    await openInEditor(path, 7);
    if (where === "channel") {
      expect(sent).toEqual([{ openInEditor: { path, line: 7 } }]);
      expect(open?.mock.calls ?? []).toEqual([]);
    } else {
      expect(open?.mock.calls).toEqual([[where.slice("outside:".length), 7]]);
      expect(sent).toEqual([]);
    }
  });

  test("files open only with a channel or a folder and an outside editor", () => {
    expect(canOpenInEditor()).toBe(false);
    setOpenFileProject("/g");
    expect(canOpenInEditor()).toBe(false);
    outside();
    expect(canOpenInEditor()).toBe(true);
    setOpenFileProject(null);
    channel();
    expect(canOpenInEditor()).toBe(true);
  });

  test("the channel gets no line when none is known, and the editor's own ask goes the same way", async () => {
    const sent = channel();
    await openInEditor("res://a.gd", null);
    const stop = listenForOpenPath(window);
    window.dispatchEvent(new CustomEvent("zembrook:open-path", { detail: { path: "res://b.gd", line: 3 } }));
    stop();
    window.dispatchEvent(new CustomEvent("zembrook:open-path", { detail: { path: "res://c.gd", line: null } }));
    expect(sent).toEqual([{ openInEditor: { path: "res://a.gd" } }, { openInEditor: { path: "res://b.gd", line: 3 } }]);
  });

  test("a refused outside open is shown with the editor's name", async () => {
    setOpenFileProject("/g");
    setOpenFileEditor({ name: "Zed", open: () => Promise.reject(new Error("code_editor_not_found: zed")) });
    const failed = vi.fn();
    setOpenFileFailure(failed);
    await expect(openInEditor("res://a.gd", null)).resolves.toBeUndefined();
    expect(failed).toHaveBeenCalledWith(expect.any(Error), "Zed");
  });
});
