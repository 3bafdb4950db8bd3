// The page's first messages: one FirstMessages per page, held messages sent
// when sign-in completes, and, in the editor's dock, the dock's chat's first
// message sent once the page is ready.
import { useEffect, useState } from "react";
import type { LocalSync } from "../ipc/localSync";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { realTimers } from "../shell/timers";
import { FirstMessages } from "./firstConversation";

export function useFirstMessages(sync: LocalSync, controller: DesktopLocalController, state: ControllerState): FirstMessages {
  const [messages] = useState(
    () =>
      new FirstMessages({
        invoke: (command, args) => sync.invoke(command as never, args as never),
        send: (sessionId, text, paths) => controller.turns.send(sessionId, text, paths),
        signedIn: () => controller.getState().account.status?.authenticated === true,
        say: (line) => controller.showInfo(line, "", 10_000),
        fail: (action, error) => controller.showFailure(action, error),
        report: (eventName, metadata) => void controller.reportEvent(eventName, metadata),
        timers: realTimers,
      }),
  );
  useEffect(() => () => messages.dispose(), [messages]);
  const signedIn = state.account.status?.authenticated === true;
  useEffect(() => {
    if (signedIn) messages.signedIn();
  }, [signedIn, messages]);
  const dockChat = state.ready && state.hostMode === "editor-dock" ? controller.hostChat : null;
  useEffect(() => {
    if (dockChat) void messages.flush(`local:${dockChat}`);
  }, [dockChat, messages]);
  return messages;
}
