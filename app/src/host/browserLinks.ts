// Links in a browser tab: `open_external_link` is answered by the page,
// which opens only an https link with a host and no credentials, in a new
// tab without a way back to this page. The commands through which the
// session opens a page wake a paused session and get a blank tab at the
// press, which the opened-links watch fills.
import type { Invoke } from "../ipc/core";
import { CommandError } from "../ipc/errors";
import { browserSession } from "./browserSession";
import { OPENING_COMMANDS, openedLinks } from "./browserOpened";

export type LinkRefusal = "unparseable" | "scheme" | "host" | "credentials";

export function externalLinkRefusal(url: unknown): LinkRefusal | null {
  if (typeof url !== "string") return "unparseable";
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return "unparseable";
  }
  if (u.protocol !== "https:") return "scheme";
  if (u.hostname === "") return "host";
  if (u.username !== "" || u.password !== "") return "credentials";
  return null;
}

const openTab = (url: string) => void window.open(url, "_blank", "noopener,noreferrer");

// `active` says whether the page is a browser tab (known once the program
// answered); until then, and outside one, the program opens links.
export function answerLinksInPage(call: Invoke, open: (url: string) => void = openTab, active: () => boolean = () => browserSession() !== null): Invoke {
  const inner = call as unknown as (command: string, args?: unknown) => Promise<unknown>;
  const wrapped = (command: string, args?: unknown) => {
    if (!active()) return inner(command, args);
    if (OPENING_COMMANDS.includes(command)) return opening(command, args);
    if (command !== "open_external_link") return inner(command, args);
    const url = (args as { url?: unknown } | undefined)?.url;
    const refusal = externalLinkRefusal(url);
    if (refusal || typeof url !== "string") return Promise.reject(new CommandError(command, `external_link_refused:${refusal ?? "unparseable"}`));
    open(url);
    return Promise.resolve(null);
  };
  // Synchronous up to the call, so the blank tab opens inside the press.
  const opening = (command: string, args: unknown) => {
    const session = browserSession();
    if (session?.current.state === "paused") void session.resume();
    const tab = openedLinks()?.opening();
    return inner(command, args).then(
      (v) => {
        tab?.answered();
        return v;
      },
      (e: unknown) => {
        tab?.failed();
        throw e;
      },
    );
  };
  return wrapped;
}
