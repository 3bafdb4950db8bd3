// Tells the user when a turn ends or a chat starts waiting, from the
// controller's settled turns and its asking chats.
import { useEffect, useRef } from "react";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { chatIdOf } from "../controller/turns";
import { chatNoticeHeadline, noticeDetail, NOTICE_MS, playDesktopChatCue, replyEndGist } from "./notices";
import { TEXT } from "../text/text";

export const FAST_DURATION_FALLBACK_MS = 150;

function fastDuration(): number {
  const v = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--zb-dur-fast"));
  return Number.isFinite(v) && v > 0 ? v : FAST_DURATION_FALLBACK_MS;
}

export function useChatNotices(controller: DesktopLocalController, state: ControllerState, onScreen: (sessionId: string) => boolean): void {
  const latest = useRef({ state, onScreen });
  useEffect(() => {
    latest.current = { state, onScreen };
  });
  const asking = useRef<readonly string[] | null>(null);

  const tell = (sessionId: string, headline: string, detail: string, failed: boolean) => {
    const { state: s, onScreen: shown } = latest.current;
    const chat = s.chats.find((c) => c.id === chatIdOf(sessionId));
    const visible = document.visibilityState === "visible" && document.hasFocus();
    if (!shown(sessionId)) {
      controller.showNotice(failed ? "error" : "info", headline, detail, sessionId, NOTICE_MS);
      if (visible) return;
    }
    void controller.notifyChat(chat?.id ?? chatIdOf(sessionId), headline, detail, shown(sessionId));
  };

  useEffect(
    () =>
      controller.turns.onTurnSettled((t) => {
        const { state: s } = latest.current;
        const chat = s.chats.find((c) => c.id === chatIdOf(t.sessionId));
        const name = chat?.title || TEXT.chatNotices.newChat;
        const game = chat?.folderPath ? (chat.folderPath.split("/").filter(Boolean).pop() ?? null) : null;
        void controller.chatSoundsOn().then((on) => {
          if (on) playDesktopChatCue(t.endedWith === "failed", fastDuration());
        });
        const gist = t.endedWith === "failed" ? "" : replyEndGist(t.reply);
        tell(t.sessionId, chatNoticeHeadline(name, t.endedWith), noticeDetail(game, gist), t.endedWith === "failed");
      }),
    // The listener reads the latest state through the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [controller],
  );

  // Chats that newly wait for an answer (not those waiting when the page started).
  const now = state.conversation.askingSessionIds;
  useEffect(() => {
    const before = asking.current;
    asking.current = now;
    if (before === null) return;
    for (const sessionId of now) {
      if (before.includes(sessionId)) continue;
      const chat = latest.current.state.chats.find((c) => c.id === chatIdOf(sessionId));
      tell(sessionId, chatNoticeHeadline(chat?.title || TEXT.chatNotices.newChat, "asking"), "", false);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [now]);
}
