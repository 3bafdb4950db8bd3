// Tells the user when a turn ends or a chat starts waiting, from the
// controller's settled turns and its asking chats, and opens the chat of a
// pressed system notification ("desktop:open_chat").
//
// A notification pressed with `play` (offered only after a turn that built
// the game) is the user's Play on a ready build: before any chat rating was
// asked it is kept as the first played build, with the chat's turn count
// once its messages are read. Not done here today: that press opens its
// chat but does not start the game (the play pipeline is not on the page
// yet).
import { useEffect, useRef } from "react";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { chatIdOf, sessionOf } from "../controller/turns";
import { directorFailureSentence } from "./records/failures";
import { peekContent, gameOf } from "./list/chatRows";
import { afterPlayNoticeOf, chatNoticeHeadline, noticeDetail, NOTICE_MS, playDesktopChatCue, replyEndGist, replyGist, type AfterPlayNotice } from "./notices";
import { TEXT } from "../text/text";
import { loadChatRatingStore, recordFirstPlay, saveChatRatingStore } from "../newProject/chatRating";

export const FAST_DURATION_FALLBACK_MS = 150;

function fastDuration(): number {
  const v = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--zb-dur-fast"));
  return Number.isFinite(v) && v > 0 ? v : FAST_DURATION_FALLBACK_MS;
}

// The question a chat waits on, for the notification's gist; "" when unread.
async function questionGist(controller: DesktopLocalController, chatId: string): Promise<string> {
  try {
    const p = await controller.turns.chatPeek(sessionOf(chatId));
    const peek = peekContent(p.messages, true);
    return peek.kind === "question" ? replyGist(peek.ask.questions[0]?.question ?? "") : "";
  } catch {
    return "";
  }
}

export function useChatNotices(
  controller: DesktopLocalController,
  state: ControllerState,
  onScreen: (sessionId: string) => boolean,
  openChat: (sessionId: string) => void,
): void {
  const latest = useRef({ state, onScreen, openChat });
  useEffect(() => {
    latest.current = { state, onScreen, openChat };
  });
  const asking = useRef<readonly string[] | null>(null);
  // The chat whose notification's Play was pressed, until its messages read.
  const played = useRef<string | null>(null);

  const tell = (sessionId: string, headline: string, detail: string, failed: boolean, afterPlay: () => Promise<AfterPlayNotice | null>) => {
    const { state: s, onScreen: shown } = latest.current;
    const chatId = s.chats.find((c) => c.id === chatIdOf(sessionId))?.id ?? chatIdOf(sessionId);
    const visible = document.visibilityState === "visible" && document.hasFocus();
    const seen = shown(sessionId);
    if (!seen) {
      controller.showNotice(failed ? "error" : "info", headline, detail, sessionId, NOTICE_MS);
      if (visible) return;
    }
    if (!controller.afterPlayNotices) {
      void controller.notifyChat(chatId, headline, detail, seen);
      return;
    }
    void afterPlay().then((a) => (a ? controller.notifyChat(chatId, a.title, a.body, seen, { kind: a.kind, playLabel: a.playLabel }) : controller.notifyChat(chatId, headline, detail, seen)));
  };

  const names = (sessionId: string) => {
    const chat = latest.current.state.chats.find((c) => c.id === chatIdOf(sessionId));
    return { chat: chat?.title || TEXT.chatNotices.newChat, game: chat?.folderPath ? gameOf(chat.folderPath) : null };
  };

  useEffect(
    () =>
      controller.turns.onTurnSettled((t) => {
        const { chat, game } = names(t.sessionId);
        void controller.chatSoundsOn().then((on) => {
          if (on) playDesktopChatCue(t.endedWith === "failed", fastDuration());
        });
        const failed = t.endedWith === "failed";
        const gist = failed ? "" : replyEndGist(t.reply);
        const afterGist = failed ? replyGist(directorFailureSentence(t.failureCode ?? "")) : gist;
        tell(t.sessionId, chatNoticeHeadline(chat, t.endedWith), noticeDetail(game, gist), failed, () =>
          Promise.resolve(afterPlayNoticeOf({ endedWith: t.endedWith, built: t.built, chat, game, gist: afterGist })),
        );
      }),
    // The listener reads the latest state through the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [controller],
  );

  // A pressed system notification opens its chat here.
  useEffect(
    () =>
      controller.onOpenChatRequest((r) => {
        controller.turns.noteChatOpened(r.sessionId, "notification");
        played.current = r.play ? r.sessionId : null;
        // A chat already read counts its turns now.
        const list = latest.current.state.conversation.messages[r.sessionId];
        if (r.play && list !== undefined) keepFirstPlay(r.sessionId, list);
        latest.current.openChat(r.sessionId);
      }),
    [controller],
  );

  function keepFirstPlay(sessionId: string, list: readonly { role: string }[]): void {
    played.current = null;
    const store = loadChatRatingStore();
    const next = recordFirstPlay(store, chatIdOf(sessionId), list.filter((m) => m.role === "user").length);
    if (next !== store) saveChatRatingStore(next);
  }

  const loaded = state.conversation.messages;
  useEffect(() => {
    const sessionId = played.current;
    const list = sessionId === null ? undefined : loaded[sessionId];
    if (sessionId !== null && list !== undefined) keepFirstPlay(sessionId, list);
  }, [loaded]);

  // Chats that newly wait for an answer (not those waiting when the page started).
  const now = state.conversation.askingSessionIds;
  useEffect(() => {
    const before = asking.current;
    asking.current = now;
    if (before === null) return;
    for (const sessionId of now) {
      if (before.includes(sessionId) || !controller.speaksForQuestions(sessionId)) continue;
      const { chat, game } = names(sessionId);
      const agent = latest.current.state.conversation.askingAgents[sessionId] ?? null;
      // A question has no gist in the page's notice.
      tell(sessionId, chatNoticeHeadline(chat, "asking", agent), noticeDetail(game, ""), false, () =>
        questionGist(controller, chatIdOf(sessionId)).then((gist) => afterPlayNoticeOf({ endedWith: "asking", built: false, chat, game, gist })),
      );
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [now]);
}
