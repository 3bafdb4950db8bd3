// The bar under the composer naming the chat's project, with its menu of
// what this host can do with the project. Each pick is reported as a
// pressed control of the project menu.
import { TEXT } from "../../text/text";
import { ZbMenu, ZbMenuItem, ZbMenuSeparator } from "../../menus/Zb";
import type { DesktopLocalController } from "../../shell/controller";
import { requestPageCommand } from "../../shell/pageCommands";
import { errorCode } from "../../ipc/errors";
import { uninstallFromProject } from "../../projects/removal/RemovalDialogs";
import { briefProgressText, codeEditorFailure, projectBarLabel, projectMenuGroups, projectName, shortParentFolder, type BriefProgress, type HostKind, type ProjectMenuItem } from "./bar";

const P = TEXT.projectBar;

export function ProjectBar({ controller, host, folderPath, sessionId = null, brief = null, multiplayer = false }: { controller: DesktopLocalController; host: HostKind; folderPath: string; sessionId?: string | null; brief?: BriefProgress | null; multiplayer?: boolean }) {
  const name = projectName(folderPath);
  const label = projectBarLabel(name, multiplayer);
  const progress = briefProgressText(brief);
  const parent = shortParentFolder(folderPath);
  const groups = projectMenuGroups(host, folderPath !== "").map((g) => g.filter((item) => item !== "uninstall_zembrook" || sessionId !== null));

  const pick = (item: ProjectMenuItem) => {
    void controller.reportEvent("desktop.ui_pressed", { control: item, surface: "project_menu", screen: "chat" });
    if (item === "open_code_editor")
      controller.turns.sync.invoke("open_in_external_editor", { project: folderPath, file: null, line: null, column: null }).catch((e: unknown) =>
        controller.pushToast({ kind: "error", title: TEXT.failure.failed(P.openInCodeEditor), message: codeEditorFailure(e, null), reference: errorCode(e), sticky: false }),
      );
    else if (item === "uninstall_zembrook") {
      if (sessionId) void uninstallFromProject(controller, sessionId);
    } else requestPageCommand(item === "open_project" ? "open_project" : "go_home");
  };
  const words: Record<ProjectMenuItem, string> = { open_code_editor: P.openInCodeEditor, open_project: P.openAnother, close_project: P.closeProject, uninstall_zembrook: TEXT.projectRemoval.menuItem };
  // The last group's items close the editor first.
  const closesEditor = (item: ProjectMenuItem) => (item === "open_code_editor" ? null : TEXT.projectRemoval.closesEditor);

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
          ...g.map((item) => (
            <ZbMenuItem key={item} onSelect={() => pick(item)} detail={closesEditor(item)}>
              {words[item]}
            </ZbMenuItem>
          )),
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
