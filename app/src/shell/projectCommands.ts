// The palette's rows for the open chat's project: those this page can run
// today (the user's own Godot, the file manager, the code editor and a
// terminal at the project's folder, and a Claude Code chat going on in a
// terminal).
import { useMemo } from "react";
import { TEXT } from "../text/text";
import { buildProjectCommands, type Command } from "../menus/commands";
import { claudeResumeLine, codeEditorFailure, revealFailureMessage, revealLabel, terminalFailure } from "../chat/projectBar/bar";
import { errorCode, errorText } from "../ipc/errors";
import { pagePlatform } from "./reportCopy";
import type { ControllerState, DesktopLocalController } from "./controller";

export type PaletteChat = { id: string; folderPath: string; modelKey: string | null; appServerThreadId: string | null };

export function useProjectCommands(controller: DesktopLocalController, host: ControllerState["hostMode"], chat: PaletteChat | null): Command[] {
  const id = chat?.id ?? null;
  const folder = chat?.folderPath.trim() || null;
  const modelKey = chat?.modelKey ?? null;
  const thread = chat?.appServerThreadId ?? null;
  return useMemo(() => {
    if (!id || !folder || host === "browser-tab") return [];
    const P = TEXT.projectBar;
    const T = TEXT.chatTools;
    const sync = controller.turns.sync;
    const platform = pagePlatform();
    const failed = (action: string, message: string, e: unknown) => controller.pushToast({ kind: "error", title: TEXT.failure.failed(action), message, reference: errorText(e), sticky: false });
    const resume = claudeResumeLine({ modelKey, appServerThreadId: thread, folderPath: folder }, platform);
    return buildProjectCommands(
      { codeEditorLabel: P.openInCodeEditor, revealLabel: revealLabel(platform) },
      {
        open_godot: () =>
          void sync.invoke("open_in_godot", { chatId: id }).then(
            () => void controller.turns.readFull(id).catch(() => {}),
            (e: unknown) => controller.showFailure(T.openWithoutZembrook, e),
          ),
        show_folder: () =>
          void sync.invoke("reveal_in_file_manager", { path: folder }).catch((e: unknown) => {
            failed(revealLabel(platform), revealFailureMessage(e, platform), e);
            void controller.reportEvent("desktop.action_failed", { action: "show_folder" });
          }),
        open_code_editor: () =>
          void sync.invoke("open_in_external_editor", { project: folder, file: null, line: null, column: null }).catch((e: unknown) =>
            controller.pushToast({ kind: "error", title: TEXT.failure.failed(P.openInCodeEditor), message: codeEditorFailure(e, null), reference: errorCode(e), sticky: false }),
          ),
        open_terminal: () => void sync.invoke("open_in_terminal", { path: folder }).catch((e: unknown) => failed(T.openTerminal, terminalFailure(e), e)),
        ...(resume
          ? {
              continue_in_terminal: () => {
                const copied = navigator.clipboard ? navigator.clipboard.writeText(resume) : Promise.reject(new Error("clipboard"));
                copied.then(
                  () => controller.showInfo(T.resumeCopied),
                  () => controller.pushToast({ kind: "error", title: TEXT.failure.failed(T.continueInTerminal), message: T.resumeNotCopied(resume), reference: null, sticky: true }),
                );
              },
            }
          : {}),
      },
    );
  }, [controller, host, id, folder, modelKey, thread]);
}
