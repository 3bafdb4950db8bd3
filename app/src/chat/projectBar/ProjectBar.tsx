// The bar under the composer naming the chat's project, with its menu of
// what this host can do with the project. Each pick is reported as a
// pressed control of the project menu.
import { useSyncExternalStore } from "react";
import { TEXT } from "../../text/text";
import { ZbMenu, ZbMenuChoices, ZbMenuItem, ZbMenuLabel, ZbMenuSeparator } from "../../menus/Zb";
import type { DesktopLocalController } from "../../shell/controller";
import { requestPageCommand } from "../../shell/pageCommands";
import { errorCode, errorText } from "../../ipc/errors";
import { uninstallFromProject } from "../../projects/removal/RemovalDialogs";
import { sessionOf } from "../../controller/turns";
import { useOpenFileTarget } from "../../markdown/openInEditor";
import { useCodeEditorRow } from "./useCodeEditorRow";

import { pagePlatform } from "../../shell/reportCopy";
import { offeredViews, effectiveView, readTranscriptView, setTranscriptView, subscribeTranscriptView, isTranscriptView } from "../transcript/views";
import {
  briefProgressText,
  claudeResumeLine,
  codeEditorFailure,
  moveOffer,
  projectBarLabel,
  projectMenuGroups,
  projectName,
  revealFailureMessage,
  revealLabel,
  shortParentFolder,
  terminalFailure,
  type BriefProgress,
  type HostKind,
  type ProjectMenuItem,
} from "./bar";

const P = TEXT.projectBar;
const T = TEXT.chatTools;

// The chat the bar belongs to: its id, model and the engine's session.
export type BarChat = { id: string; modelKey: string | null; appServerThreadId: string | null };

export function ProjectBar({
  controller,
  host,
  folderPath,
  chat = null,
  showsReasoning = false,
  gameSessionIds = [],
  brief = null,
  multiplayer = false,
}: {
  controller: DesktopLocalController;
  host: HostKind;
  folderPath: string;
  chat?: BarChat | null;
  showsReasoning?: boolean;
  // The chats of this game, whose drafts and queues move with the chat.
  gameSessionIds?: readonly string[];
  brief?: BriefProgress | null;
  multiplayer?: boolean;
}) {
  const name = projectName(folderPath);
  const label = projectBarLabel(name, multiplayer);
  const progress = briefProgressText(brief);
  const parent = shortParentFolder(folderPath);
  const platform = pagePlatform();
  const sync = controller.turns.sync;
  const resume = chat ? claudeResumeLine({ ...chat, folderPath }, platform) : null;
  const move = chat ? moveOffer(host, chat.id, controller.editorChat) : null;
  const sessionId = chat ? sessionOf(chat.id) : null;
  const groups = projectMenuGroups({ host, hasFolder: folderPath !== "", canResume: resume !== null, move }).map((g) => g.filter((item) => item !== "uninstall_zembrook" || sessionId !== null));
  const offersEditor = groups.some((g) => g.includes("open_code_editor"));
  const view = useSyncExternalStore(subscribeTranscriptView, readTranscriptView);

  const editor = useCodeEditorRow(sync, offersEditor);
  // File links in replies open in this project, in the code editor in effect.
  useOpenFileTarget(
    folderPath || null,
    editor.name,
    (project, file, line) => sync.invoke("open_in_external_editor", { project, file, line, column: null }).then(() => {}),
    (e, name) => controller.pushToast({ kind: "error", title: TEXT.failure.failed(P.openInEditorNamed(name)), message: codeEditorFailure(e, name), reference: errorCode(e), sticky: false }),
  );

  const fail = (action: string, message: string, e: unknown) => controller.pushToast({ kind: "error", title: TEXT.failure.failed(action), message, reference: errorText(e), sticky: false });

  const pick = (item: ProjectMenuItem) => {
    void controller.reportEvent("desktop.ui_pressed", { control: item, surface: "project_menu", screen: "chat" });
    switch (item) {
      case "open_godot":
        if (chat)
          sync.invoke("open_in_godot", { chatId: chat.id }).then(
            () => void controller.turns.readFull(chat.id).catch(() => {}),
            (e: unknown) => controller.showFailure(T.openWithoutZembrook, e),
          );
        return;
      case "show_folder":
        sync.invoke("reveal_in_file_manager", { path: folderPath }).catch((e: unknown) => {
          fail(revealLabel(platform), revealFailureMessage(e, platform), e);
          void controller.reportEvent("desktop.action_failed", { action: "show_in_folder" });
        });
        return;
      case "open_code_editor":
        sync.invoke("open_in_external_editor", { project: folderPath, file: null, line: null, column: null }).catch((e: unknown) =>
          controller.pushToast({ kind: "error", title: TEXT.failure.failed(editor.label), message: codeEditorFailure(e, editor.name), reference: errorCode(e), sticky: false }),
        );
        return;
      case "open_terminal":
        sync.invoke("open_in_terminal", { path: folderPath }).catch((e: unknown) => fail(T.openTerminal, terminalFailure(e), e));
        return;
      case "continue_in_terminal":
        if (resume) {
          const copied = navigator.clipboard ? navigator.clipboard.writeText(resume) : Promise.reject(new Error("clipboard"));
          copied.then(
            () => controller.showInfo(T.resumeCopied),
            () => controller.pushToast({ kind: "error", title: TEXT.failure.failed(T.continueInTerminal), message: T.resumeNotCopied(resume), reference: null, sticky: true }),
          );
        }
        return;
      case "move_chat_to_window":
      case "move_chat_to_editor":
        if (chat) {
          void controller.moveChat(item === "move_chat_to_window" ? "window" : "dock", chat.id, gameSessionIds, {});
        }
        return;
      case "transcript_view":
        return;
      case "uninstall_zembrook":
        if (sessionId) void uninstallFromProject(controller, sessionId);
        return;
      default:
        requestPageCommand(item === "open_project" ? "open_project" : "go_home");
    }
  };
  const words: Record<Exclude<ProjectMenuItem, "transcript_view">, string> = {
    open_godot: T.openWithoutZembrook,
    show_folder: revealLabel(platform),
    open_code_editor: editor.label,
    open_terminal: T.openTerminal,
    continue_in_terminal: T.continueInTerminal,
    move_chat_to_window: T.moveToWindow,
    move_chat_to_editor: T.moveToEditor,
    open_project: P.openAnother,
    close_project: P.closeProject,
    uninstall_zembrook: TEXT.projectRemoval.menuItem,
  };
  // The last group's items close the editor first.
  const closesEditor = (item: ProjectMenuItem) => (item === "open_project" || item === "close_project" || item === "uninstall_zembrook" ? TEXT.projectRemoval.closesEditor : null);
  const views = offeredViews(showsReasoning).map((v) => ({ value: v, label: T.views[v] }));

  return (
    <div className="zb-project-bar">
      <ZbMenu
        label={label}
        width={272}
        trigger={
          <button type="button" className="zb-project-button" aria-label={label} title={folderPath}>
            <svg className="zb-project-mark" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
              <path d="M1.5 3.5h4l1.5 1.5h7.5v8h-13z" fill="none" stroke="currentColor" strokeWidth="1.2" strokeLinejoin="round" />
            </svg>
            <span className="zb-project-name">{name}</span>
          </button>
        }
      >
        {groups.flatMap((g, i) => [
          ...(i > 0 ? [<ZbMenuSeparator key={`sep-${g[0]}`} />] : []),
          ...g.map((item) =>
            item === "transcript_view" ? (
              <div key={item} role="group" aria-label={T.transcriptView}>
                <ZbMenuLabel>{T.transcriptView}</ZbMenuLabel>
                <ZbMenuChoices
                  value={effectiveView(view, showsReasoning)}
                  options={views}
                  onChange={(v) => {
                    if (!isTranscriptView(v)) return;
                    void controller.reportEvent("desktop.ui_pressed", { control: "transcript_view", surface: "project_menu", screen: "chat" });
                    setTranscriptView(v, (n, value) => sync.invoke("set_ui_choice", { name: n, value }));
                  }}
                />
              </div>
            ) : (
              <ZbMenuItem key={item} onSelect={() => pick(item)} disabled={item === "open_code_editor" && editor.disabled !== null} detail={item === "open_code_editor" ? editor.disabled : closesEditor(item)}>
                {words[item]}
              </ZbMenuItem>
            ),
          ),
        ])}
      </ZbMenu>
      {/* Beside the button, so its spoken name stays the action's. */}
      {progress && (
        <span className="zb-project-brief" role="img" aria-label={progress.spoken} title={progress.spoken}>
          {progress.short}
        </span>
      )}
      {parent && (
        <span className="zb-project-parent" title={folderPath}>
          {parent}
        </span>
      )}
    </div>
  );
}
