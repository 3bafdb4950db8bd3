// Parts of the page far from the shell (the chat's project bar) ask for one
// of the shell's named commands by id; the shell runs it when the command
// table offers it now (no reason against it), else nothing happens.
import { useEffect } from "react";
import type { Command } from "../menus/commands";

const REQUEST_EVENT = "zembrook:page-command";

export function requestPageCommand(id: string): void {
  window.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: id }));
}

export function usePageCommandRequests(commands: readonly Command[]): void {
  useEffect(() => {
    const on = (e: Event) => {
      const id = (e as CustomEvent<unknown>).detail;
      commands.find((c) => c.id === id && c.disabledReason === undefined)?.run();
    };
    window.addEventListener(REQUEST_EVENT, on);
    return () => window.removeEventListener(REQUEST_EVENT, on);
  }, [commands]);
}
