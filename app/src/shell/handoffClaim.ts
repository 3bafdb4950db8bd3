// Claiming a game handed over from the browser.
import type { LocalSync } from "../ipc/localSync";
import { readBrowserHandoffClaim } from "../ipc/contracts/browserHandoff";
import { isRecord } from "../ipc/contracts/read";
import { normalizeChat } from "../ipc/contracts/snapshot";

// Claims the hand-off into `parentFolder`, binds a chat to the new folder
// and writes the browser's lines as its first thread; the chat's session id.
export async function claimHandoff(sync: Pick<LocalSync, "invoke">, token: string, parentFolder: string): Promise<string> {
  const claim = readBrowserHandoffClaim(await sync.invoke("claim_browser_handoff", { token, parentFolder }));
  const title = claim.title !== "" ? claim.title : (claim.folderPath.split(/[\\/]+/).filter(Boolean).pop() ?? claim.folderPath);
  const answer = await sync.invoke("bind_project_chat", { title, folderPath: claim.folderPath });
  const chat = normalizeChat(isRecord(answer) && isRecord(answer.chat) ? answer.chat : answer);
  const sessionId = `local:${chat.id}`;
  if (claim.lines.length > 0) {
    // Shown in the transcript; nothing is held to send.
    await sync.invoke("write_first_open_thread", { sessionId, thread: { sessionId, heldPrompt: "", lines: claim.lines, flushed: true } }).catch(() => {});
  }
  return sessionId;
}

