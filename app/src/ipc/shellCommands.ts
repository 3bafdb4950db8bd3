// The host's command call and event registration. Loaded on first use, so
// the page's first paint does not wait for it.
import "../host/globals";

export const NOT_IN_APP = "LocalSync commands are only available inside the Zembrook desktop app.";

export type Args = Record<string, unknown> | undefined;

export function invoke(cmd: string, args?: Args): Promise<unknown> {
  const ipc = window.__ZEMBROOK_IPC__;
  if (!ipc) return Promise.reject(NOT_IN_APP);
  return ipc.invoke(cmd, args ?? {});
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const ipc = window.__ZEMBROOK_IPC__;
  if (!ipc) throw NOT_IN_APP;
  return ipc.listen(event, (e) => handler(e.payload));
}
