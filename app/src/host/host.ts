// Which host the page runs in. Every query is cheap and read when needed.
import "./globals";

// The window shell serves the interface from this scheme (host localhost).
export const APP_SCHEME = "zembrook-app:";

export type EditorScreen = "ship";
export type HostMode = "editor-screen" | "editor-dock" | "app-window";

const EDITOR_SCREENS: readonly string[] = ["ship"];

export function isInEditor(win: Window = window): boolean {
  return Boolean(win.__ZEMBROOK_BRIDGE__);
}

export function editorScreen(win: Window = window): EditorScreen | null {
  if (!isInEditor(win)) return null;
  let screen: string | null;
  try {
    screen = new URLSearchParams(win.location.search).get("screen");
  } catch {
    screen = null;
  }
  return screen !== null && EDITOR_SCREENS.includes(screen) ? (screen as EditorScreen) : null;
}

export function isEditorScreen(win: Window = window): boolean {
  return editorScreen(win) !== null;
}

export function isEditorDock(win: Window = window): boolean {
  return isInEditor(win) && !isEditorScreen(win);
}

export function pageHost(win: Window = window): "editor" | "window" {
  return isInEditor(win) ? "editor" : "window";
}

export function hostMode(win: Window = window): HostMode {
  if (isEditorScreen(win)) return "editor-screen";
  if (isEditorDock(win)) return "editor-dock";
  return "app-window";
}

// The app window is served from the shell's own scheme (host localhost);
// anything else outside the editor may be the cloud's browser session.
export function mayBeBrowserSession(win: Window = window): boolean {
  if (isInEditor(win)) return false;
  return win.location.protocol !== APP_SCHEME;
}

type NavigatorWithUAData = Navigator & { userAgentData?: { platform?: string } };

function platformStrings(nav: Navigator): string[] {
  const n = nav as NavigatorWithUAData;
  return [n.userAgentData?.platform ?? "", n.platform ?? "", n.userAgent ?? ""];
}

export function usesCustomWindowControls(nav: Navigator = navigator): boolean {
  return platformStrings(nav).some((s) => s.toLowerCase().includes("win"));
}

export function floatsWindowButtons(nav: Navigator = navigator): boolean {
  const first = platformStrings(nav).find((s) => s.trim() !== "");
  if (first === undefined) return false;
  const lower = first.toLowerCase();
  if (lower.includes("win")) return false;
  return lower.includes("mac");
}

export function isLinuxHost(nav: Navigator = navigator): boolean {
  const all = platformStrings(nav).map((s) => s.toLowerCase());
  if (all.some((s) => s.includes("win") || s.includes("mac") || s.includes("android") || s.includes("cros")))
    return false;
  return all.some((s) => s.includes("linux"));
}

// The operating system, as the update presses need it: macOS and Windows
// first (their user agents may also name other systems), then Linux. macOS
// goes before Windows as "Darwin" holds "win".
export function updateHost(nav: Navigator = navigator): "linux" | "mac" | "windows" | "unknown" {
  const all = platformStrings(nav).map((s) => s.toLowerCase());
  if (all.some((s) => s.includes("mac") || s.includes("darwin"))) return "mac";
  if (all.some((s) => s.includes("win"))) return "windows";
  return isLinuxHost(nav) ? "linux" : "unknown";
}
