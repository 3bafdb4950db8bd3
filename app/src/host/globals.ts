// Globals that the editor add-on (or the page itself, while the window hosts
// the editor's chat) puts on the page's window object.
export type HostTheme = {
  dark: boolean;
  colors: Record<string, unknown>;
  code?: Record<string, unknown>;
  cornerRadius?: number;
};

export type ShellIpc = {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: { event: string; payload: unknown }) => void): Promise<() => void>;
};

declare global {
  interface Window {
    __ZEMBROOK_BRIDGE__?: unknown;
    __ZEMBROOK_PAGE_READERS__?: unknown;
    __ZEMBROOK_CHAT_READERS__?: unknown;
    __ZEMBROOK_PROJECT_READERS__?: unknown;
    __ZEMBROOK_EDITOR_SCREEN__?: string;
    __ZEMBROOK_HOST_THEME__?: unknown;
    __ZEMBROOK_EDITOR_SELECTION__?: unknown;
    __ZEMBROOK_GAME_STALE__?: boolean;
    __ZEMBROOK_SHIP_ASKED__?: unknown;
    __ZEMBROOK_ASK_ZEMBROOK__?: unknown;
    // The window shell's IPC object (and the same interface in the editor and
    // the browser tab, provided by their hosts).
    __ZEMBROOK_IPC__?: ShellIpc;
    ipc?: { postMessage(message: string): void };
  }
}

export {};
