// The editor's dock whose chat lives in the app window: "Show chat" brings
// the window forward on it, "Move chat into editor" moves it back here (the
// program then announces the move and this page takes the chat's carry).
import { TEXT } from "../text/text";
import type { LocalSync } from "../ipc/localSync";
import type { DesktopLocalController } from "./controller";
import { chatIdOf } from "../controller/turns";

export const CHAT_MOVE_ASKED_EVENT = "desktop:chat_move_asked";

export function ChatInWindowBand({ controller, sync, sessionId }: { controller: DesktopLocalController; sync: LocalSync; sessionId: string }) {
  const C = TEXT.chatHost;
  const chatId = chatIdOf(sessionId);
  const folder = controller.getState().chats.find((c) => c.id === chatId)?.folderPath ?? "";
  const show = () =>
    void sync.invoke("show_app_window", { folder, screen: "chat", section: null, item: null, chatId }).catch((e: unknown) => controller.showFailure(TEXT.failure.openingChat, e));
  const move = () => void sync.invoke("move_chat_to_dock").catch((e: unknown) => controller.showFailure(TEXT.failure.movingChat, e));
  return (
    <section className="zb-notice" aria-label={C.inWindow}>
      <strong>{C.inWindow}</strong>
      <div className="zb-row">
        <button type="button" className="zb-button zb-primary" onClick={show}>
          {C.showChat}
        </button>
        <button type="button" className="zb-button" onClick={move}>
          {C.moveIntoEditor}
        </button>
      </div>
    </section>
  );
}
