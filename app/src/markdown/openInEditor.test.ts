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

test("two chats on screen: the last one set holds, and when it goes the other's comes back", async () => {
  const { act } = await import("react");
  const { createRoot } = await import("react-dom/client");
  const { createElement } = await import("react");
  const { useOpenFileTarget } = await import("./openInEditor");
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  const opened: string[] = [];
  const Bar = ({ folder }: { folder: string }) => {
    useOpenFileTarget(folder, "VS Code", async (_project, full) => void opened.push(full), () => {});
    return null;
  };
  const a = createRoot(document.createElement("div"));
  const b = createRoot(document.createElement("div"));
  await act(async () => a.render(createElement(Bar, { folder: "/left" })));
  await act(async () => b.render(createElement(Bar, { folder: "/right" })));
  await openInEditor("res://x.gd", null);
  await act(async () => b.unmount());
  await openInEditor("res://x.gd", null);
  await act(async () => a.unmount());
  expect(canOpenInEditor()).toBe(false);
  expect(opened).toEqual(["/right/x.gd", "/left/x.gd"]);
});
