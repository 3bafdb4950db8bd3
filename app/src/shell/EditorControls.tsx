// The title bar's editor control in a chat of the app window: "Show editor"
// brings the hosted Godot editor forward when it has this chat's game,
// "Open editor" opens the game there with this chat in its dock.
import { useState } from "react";
import { TEXT } from "../text/text";
import type { LocalSync } from "../ipc/localSync";
import type { ControllerState, DesktopLocalController } from "./controller";
import { chatIdOf } from "../controller/turns";
import { TitleLabel } from "./TitleLabel";

// Whether the hosted editor has the game of `sessionId`: the chat it hosts
// works on the same folder.
export function editorHasGame(chats: ControllerState["chats"], hostChatId: string | null, sessionId: string): boolean {
  if (hostChatId === null) return false;
  const folder = (id: string) => chats.find((c) => c.id === id)?.folderPath.trim() ?? "";
  const mine = folder(chatIdOf(sessionId));
  return mine !== "" && folder(hostChatId) === mine;
}

export function EditorControls({ controller, sync, state, sessionId }: { controller: DesktopLocalController; sync: LocalSync; state: ControllerState; sessionId: string }) {
  const C = TEXT.chatHost;
  const [busy, setBusy] = useState(false);
  if (editorHasGame(state.chats, controller.hostChat, sessionId)) {
    return (
      <button type="button" className="zb-button zb-ghost" title={C.showEditor} onClick={() => void sync.invoke("show_editor").catch((e: unknown) => controller.showFailure(TEXT.failure.showEditor, e))}>
        <TitleLabel glyph="▣" text={C.showEditor} />
      </button>
    );
  }
  const open = () => {
    if (busy) return;
    setBusy(true);
    sync
      .invoke("open_project_in_editor", { chatId: chatIdOf(sessionId) })
      // The next chat read names the chat the editor now hosts.
      .then(() => controller.readChats().catch(() => {}))
      .catch((e: unknown) => controller.showFailure(TEXT.failure.openInGodot, e))
      .finally(() => setBusy(false));
  };
  return (
    <button type="button" className="zb-button zb-ghost" title={C.openEditorTip} aria-busy={busy || undefined} aria-disabled={busy || undefined} onClick={open}>
      <TitleLabel glyph="▣" text={C.openEditor} />
    </button>
  );
}
