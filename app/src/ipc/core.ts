// Every call site reaches the program through these two functions.
import "../host/globals";
import type { Args } from "./shellCommands";

export type Invoke = (cmd: string, args?: Args) => Promise<unknown>;

let shellCommands: Promise<typeof import("./shellCommands")> | null = null;
function load() {
  shellCommands ??= import("./shellCommands");
  return shellCommands;
}

export function hasShellIpc(win: Window = window): boolean {
  return typeof win.__ZEMBROOK_IPC__?.invoke === "function";
}

export async function invoke(cmd: string, args?: Args): Promise<unknown> {
  const m = await load();
  return m.invoke(cmd, args);
}

// Registers a handler; the returned function stops it. A registration that
// fails leaves the feature without the notice: it returns a stop that does nothing.
export async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  try {
    const m = await load();
    return await m.listen(event, handler);
  } catch {
    return () => {};
  }
}
