// The palette's rows for the open chat's project: those this page can run
// today (the code editor and a terminal at the project's folder; the shell's
// Ctrl+` runs the terminal row).
import { useMemo } from "react";
import { TEXT } from "../text/text";
import { buildProjectCommands, type Command } from "../menus/commands";
import { codeEditorFailure, terminalFailure } from "../chat/projectBar/bar";
import { errorCode, errorText } from "../ipc/errors";
import type { ControllerState, DesktopLocalController } from "./controller";

export function useProjectCommands(controller: DesktopLocalController, host: ControllerState["hostMode"], folder: string | null): Command[] {
  return useMemo(() => {
    if (!folder || host === "browser-tab") return [];
    const P = TEXT.projectBar;
    return buildProjectCommands(
      { codeEditorLabel: P.openInCodeEditor },
      {
        open_code_editor: () =>
          void controller.turns.sync.invoke("open_in_external_editor", { project: folder, file: null, line: null, column: null }).catch((e: unknown) =>
            controller.pushToast({ kind: "error", title: TEXT.failure.failed(P.openInCodeEditor), message: codeEditorFailure(e, null), reference: errorCode(e), sticky: false }),
          ),
        open_terminal: () =>
          void controller.turns.sync.invoke("open_in_terminal", { path: folder }).catch((e: unknown) =>
            controller.pushToast({ kind: "error", title: TEXT.failure.failed(TEXT.chatTools.openTerminal), message: terminalFailure(e), reference: errorText(e), sticky: false }),
          ),
      },
    );
  }, [controller, host, folder]);
}
