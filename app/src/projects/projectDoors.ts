// What pressing a project does when its folder check says it cannot simply
// open: a missing folder asks where it went, a project that won't open goes
// to its chat with the repair request. Shared by the continue card and rows.
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { chatIdOf } from "../shell/controller";
import type { LocalSync } from "../ipc/localSync";
import { findingsRepairText } from "../controller/repairs";
import type { LauncherProject } from "./launcher";

const H = TEXT.home;

// A folder picker, then the chat's folder is re-selected, the chats read
// again and the new folder checked afresh. A failure is a toast.
export function locateProjectFolder(sync: LocalSync, controller: DesktopLocalController, project: LauncherProject): void {
  if (!project.openSessionId) return;
  const chatId = chatIdOf(project.openSessionId);
  sync
    .invoke("pick_folder", { title: H.locateFolder, defaultPath: null, canCreateDirectories: false })
    .then(async (folder) => {
      if (typeof folder !== "string" || folder === "") return;
      await sync.invoke("reselect_chat_folder", { chatId, folderPath: folder });
      await controller.readChats();
      await controller.checkFolders([folder], true);
    })
    .catch((e: unknown) => controller.showFailure(H.locateFolder.replace(/…$/, ""), e));
}

// Opens the chat and sends the request built from the check's findings.
export function fixProject(controller: DesktopLocalController, state: ControllerState, project: LauncherProject, open: (p: LauncherProject) => void): void {
  const sessionId = project.openSessionId;
  if (!sessionId) return;
  const check = state.folders[project.folderPath]?.check;
  const findings = check && "findings" in check ? check.findings.map((f) => f.title).filter((t) => t !== "") : [];
  open(project);
  void controller.turns.send(sessionId, findingsRepairText(findings)).catch(() => {});
}
