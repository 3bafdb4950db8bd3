// The host's command call and event registration. Loaded on first use, so
// the page's first paint does not wait for it. Rejections pass on as the host
// gave them; core.ts makes them CommandErrors.
import "../host/globals";
import { NOT_IN_APP } from "./errors";

export function invoke(cmd: string, args?: object): Promise<unknown> {
  const ipc = window.__ZEMBROOK_IPC__;
  if (!ipc) return Promise.reject(new Error(NOT_IN_APP));
  return ipc.invoke(cmd, args ?? {});
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const ipc = window.__ZEMBROOK_IPC__;
  if (!ipc) throw new Error(NOT_IN_APP);
  return ipc.listen(event, (e) => handler(e.payload));
}
