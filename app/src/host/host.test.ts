import { afterEach, describe, expect, it } from "vitest";
import { applyEditorPageMessage, clearEditorPageState, editorShortcut } from "./editorChannel";
import { dockZoom, isBrowserKey } from "./chrome";
import { floatsWindowButtons, hostMode, isLinuxHost, updateHost, usesCustomWindowControls } from "./host";
import { askBrowserHost } from "../boot";
import { CommandError } from "../ipc/errors";

function nav(platform: string, userAgent = "", uaPlatform?: string): Navigator {
  return { platform, userAgent, userAgentData: uaPlatform === undefined ? undefined : { platform: uaPlatform } } as unknown as Navigator;
}

afterEach(() => {
  delete window.__ZEMBROOK_BRIDGE__;
  clearEditorPageState();
});

describe("host queries", () => {
  it("tells the host mode from the bridge global and the screen parameter", () => {
    expect(hostMode()).toBe("app-window");
    window.__ZEMBROOK_BRIDGE__ = true;
    expect(hostMode()).toBe("editor-dock");
    const fake = { __ZEMBROOK_BRIDGE__: 1, location: { search: "?screen=ship" } } as unknown as Window;
    expect(hostMode(fake)).toBe("editor-screen");
    const outside = { location: { search: "?screen=ship" } } as unknown as Window;
    expect(hostMode(outside)).toBe("app-window");
  });

  it("reads the platform strings in order", () => {
    expect(usesCustomWindowControls(nav("Win32"))).toBe(true);
    expect(floatsWindowButtons(nav("MacIntel"))).toBe(true);
    expect(floatsWindowButtons(nav("", "", "Windows"))).toBe(false);
    expect(isLinuxHost(nav("Linux x86_64"))).toBe(true);
    expect(isLinuxHost(nav("Linux x86_64", "X11; CrOS x86_64"))).toBe(false);
  });

  it.each([
    [nav("Linux x86_64", "Mozilla/5.0 (X11; Linux x86_64)"), "linux"],
    [nav("MacIntel", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)"), "mac"],
    [nav("", "Darwin"), "mac"],
    [nav("Win32", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"), "windows"],
    [nav("", ""), "unknown"],
  ] as const)("names the system updates run on (%#)", (n, want) => {
    expect(updateHost(n)).toBe(want);
  });
});

describe("keys", () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
    ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods }) as KeyboardEvent;
  it("classifies editor shortcuts, zoom keys and browser keys", () => {
    expect(editorShortcut(key("s", { ctrlKey: true }))).toBe("S");
    expect(editorShortcut(key("s", { ctrlKey: true, altKey: true }))).toBeNull();
    expect(editorShortcut(key("P", { metaKey: true, shiftKey: true }))).toBe("P");
    expect(editorShortcut(key("p", { ctrlKey: true }))).toBeNull();
    expect(editorShortcut(key("F6"))).toBe("F6");
    expect(dockZoom(key("+", { ctrlKey: true }))).toBe("in");
    expect(dockZoom(key("_", { ctrlKey: true }))).toBe("out");
    expect(dockZoom(key("0", { ctrlKey: true, altKey: true }))).toBeNull();
    expect(isBrowserKey(key("ArrowLeft", { altKey: true }))).toBe(true);
    expect(isBrowserKey(key("ArrowLeft", { altKey: true, ctrlKey: true }))).toBe(false);
    expect(isBrowserKey(key("u", { ctrlKey: true }))).toBe(true);
    expect(isBrowserKey(key("a", { ctrlKey: true }))).toBe(false);
  });
});

describe("editor page messages", () => {
  it("applies the known forms and ignores the rest", () => {
    const seen: Array<[string, unknown]> = [];
    for (const name of ["zembrook:editor-screen", "zembrook:open-path", "zembrook:game-stale"])
      window.addEventListener(name, (e) => seen.push([name, (e as CustomEvent).detail]));
    expect(applyEditorPageMessage('{"editorScreen":"Publishing Tools"}')).toBe(true);
    expect(window.__ZEMBROOK_EDITOR_SCREEN__).toBe("Publishing Tools");
    expect(applyEditorPageMessage('{"openPath":{"path":"res://a.gd","line":0}}')).toBe(true);
    expect(applyEditorPageMessage('{"gameStale":"yes"}')).toBe(false);
    expect(applyEditorPageMessage('{"editorScreen":""}')).toBe(false);
    expect(applyEditorPageMessage("not json")).toBe(false);
    expect(seen).toEqual([
      ["zembrook:editor-screen", "Publishing Tools"],
      ["zembrook:open-path", { path: "res://a.gd", line: null }],
    ]);
  });
});

describe("browser host question", () => {
  it("retries with doubling waits only where the page may be a browser session", async () => {
    const waits: number[] = [];
    let calls = 0;
    const answer = await askBrowserHost({
      invoke: async () => {
        if (++calls < 6) throw new CommandError("browser_host", "bridge_disconnected");
        return { browser: true };
      },
      wait: async (ms) => void waits.push(ms),
      mayBeBrowser: true,
    });
    expect(answer).toBe(true);
    expect(waits).toEqual([500, 1000, 2000, 4000, 4000]);
    const inApp = await askBrowserHost({
      invoke: async () => {
        throw new CommandError("browser_host", "x");
      },
      wait: async () => {},
      mayBeBrowser: false,
    });
    expect(inApp).toBe(false);
  });
});
