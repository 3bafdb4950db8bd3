// What "Report on Discord" copies. The channel is public, so the copy shows
// the home folder as "~" and e-mail addresses as "<email>".
import { TEXT } from "../text/text";

export type Platform = "windows" | "mac" | "linux" | "unknown";

const EMAIL = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g;
// A home folder: /home/<user>, /Users/<user>, /var/home/<user>, C:\Users\<user>.
const HOME = /(?:\/var)?\/home\/[^/\s:"'`]+|\/Users\/[^/\s:"'`]+|[A-Za-z]:\\Users\\[^\\\s:"'`]+/g;

// The computer the page runs on, from what the web view says of itself.
export function pagePlatform(): Platform {
  const ua = typeof navigator === "undefined" ? "" : navigator.userAgent.toLowerCase();
  if (ua.includes("windows")) return "windows";
  if (ua.includes("mac")) return "mac";
  if (ua.includes("linux")) return "linux";
  return "unknown";
}

export function publicText(text: string): string {
  return text.replace(HOME, "~").replace(EMAIL, "<email>");
}

export function reportCopy(version: string | null, platform: Platform, failure: { title: string; detail: string; reference: string | null }): string {
  const F = TEXT.failure;
  const lines = [F.platformLine(version ?? F.versionUnknown, F.platforms[platform]), failure.title, failure.detail];
  if (failure.reference) lines.push(failure.reference);
  return lines.map(publicText).join("\n");
}

// The resume line goes into a shell, so it is offered only for a session
// id of the UUID shape: nothing else ever reaches the line unquoted.
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function resumeLine(folder: string, sessionId: string, platform: Platform): string | null {
  if (!UUID.test(sessionId)) return null;
  if (platform === "windows") return `Set-Location -LiteralPath '${folder.replace(/'/g, "''")}'; claude --resume ${sessionId}`;
  return `cd '${folder.replace(/'/g, "'\\''")}' && claude --resume ${sessionId}`;
}
