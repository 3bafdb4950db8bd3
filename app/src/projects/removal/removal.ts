// Uninstalling Zembrook from a project: the plan, the question with its
// summary and details, the removal, and what it leaves behind. Each stage
// goes to the project-removal usage row.
import { TEXT } from "../../text/text";
import { listAnd } from "../../text/projectNotices";
import { errorCode, errorText } from "../../ipc/errors";
import { readRemovalPlan, readRemovalResult, type RemovalPlan } from "../../ipc/contracts/projectNotices";
import { chatIdOf } from "../../controller/turns";
import { hideProject } from "../hiddenProjects";
import type { DesktopLocalController } from "../../shell/controller";
import { projectName } from "../../chat/projectBar/bar";

const R = TEXT.projectRemoval;

export type RemovalChoiceId = "keep-used" | "anyway" | "uninstall";
export type RemovalCard = {
  title: string;
  paragraphs: string[];
  inUse: { head: string; lines: string[]; tail: string } | null;
  details: { head: string; items: string[] }[];
  choices: { id: RemovalChoiceId; label: string; destructive: boolean }[];
};
export type RemovedCard = { title: string; body: string };
export type RemovalOutcome = "nothing-to-remove" | "cancelled" | "kept-used" | "removed" | "failed";

const asFolder = (p: string) => p.replace(/\/+$/, "");

export function projectRemovalCard(plan: RemovalPlan, name: string | null): RemovalCard {
  const parts: string[] = [];
  const deletes = plan.removes.length + plan.emptyFolders.length;
  if (deletes > 0) parts.push(R.deletes(deletes));
  if (plan.restores.length > 0) parts.push(R.putsBack(plan.restores.length));
  const git = plan.lines.length > 0 || plan.repositorySettings.length > 0 || plan.hooks.length > 0;
  parts.push(git ? R.takesOutWithGit : R.takesOut);
  const paragraphs = [R.summary(listAnd(parts))];
  if (plan.world) paragraphs.push(R.world);
  paragraphs.push(plan.kept.length ? R.whatStays(listAnd(plan.kept)) : R.whatStaysNone);

  const inUse = plan.references.length ? { head: R.inUseHead, lines: plan.references.map((r) => R.uses(r.file, asFolder(r.uses))), tail: R.inUseTail } : null;

  const details: RemovalCard["details"] = [];
  if (plan.removes.length) details.push({ head: R.detailsDeletes, items: plan.removes });
  if (plan.emptyFolders.length) details.push({ head: R.detailsEmptyFolders, items: plan.emptyFolders.map((f) => R.folder(asFolder(f))) });
  if (plan.stagedAddons.length) details.push({ head: R.detailsStaged(listAnd(plan.stagedAddons)), items: [] });
  if (plan.restores.length) details.push({ head: R.detailsRestores, items: plan.restores });
  details.push({ head: R.detailsEntries + (plan.blocks.length ? R.detailsBlocks(listAnd(plan.blocks)) : R.detailsEntriesEnd), items: [] });
  if (plan.readOnly.length) details.push({ head: R.detailsReadOnly(listAnd(plan.readOnly)), items: [] });
  if (git) {
    const items = plan.lines.map(R.gitLines);
    if (plan.repositorySettings.length) items.push(R.gitConfig(plan.repositorySettings.join(", ")));
    if (plan.hooks.length) items.push(R.gitHooks(plan.hooks.join(", ")));
    details.push({ head: R.detailsGit, items });
  }
  if (plan.lfsKept) details.push({ head: R.lfsKept, items: [] });

  const choices: RemovalCard["choices"] = inUse
    ? [
        { id: "keep-used", label: R.keepUsed, destructive: false },
        { id: "anyway", label: R.uninstallAnyway, destructive: true },
      ]
    : [{ id: "uninstall", label: R.uninstall, destructive: true }];
  return { title: R.askTitle(name), paragraphs, inUse, details, choices };
}

export function projectRemovalFailureMessage(error: unknown): string {
  switch (errorCode(error)) {
    case "project_removal_editor_open":
      return R.editorOpen;
    case "project_removal_game_running":
      return R.gameRunning;
    default:
      return errorText(error).trim() || R.failedOther;
  }
}

// How the question and the outcome are put to the user; the dialogs of
// RemovalDialogs.tsx by default.
export type RemovalUi = {
  ask(card: RemovalCard): Promise<RemovalChoiceId | "cancel">;
  done(card: RemovedCard): Promise<"keep" | "remove" | "close">;
};

type RemovalController = Pick<DesktopLocalController, "turns" | "reportEvent" | "pushToast" | "showInfo" | "readChats" | "getState">;

let running = false;

export async function removeZembrookAsking(controller: RemovalController, sessionId: string, ui: RemovalUi): Promise<RemovalOutcome> {
  // One uninstall at a time: a second press while one runs does nothing.
  if (running) return "cancelled";
  running = true;
  try {
    return await removeOnce(controller, sessionId, ui);
  } finally {
    running = false;
  }
}

async function removeOnce(controller: RemovalController, sessionId: string, ui: RemovalUi): Promise<RemovalOutcome> {
  const sync = controller.turns.sync;
  const chatId = chatIdOf(sessionId);
  const folder = controller.getState().chats.find((c) => c.id === chatId)?.folderPath.trim() ?? "";
  let name: string | null = folder === "" ? null : projectName(folder);
  const report = (step: string, code?: string | null) => void controller.reportEvent("desktop.project_removal", code ? { step, code } : { step });
  const failed = (e: unknown): RemovalOutcome => {
    const code = errorCode(e);
    report("failed", code ?? "unknown");
    controller.pushToast({ kind: "error", title: R.failedTitle(name), message: projectRemovalFailureMessage(e), reference: code, sticky: false });
    return "failed";
  };

  let plan: RemovalPlan;
  try {
    plan = readRemovalPlan(await sync.invoke("project_removal_plan", { chatId }));
  } catch (e) {
    return failed(e);
  }
  name = plan.projectName ?? name;
  if (!plan.removable) {
    controller.showInfo(R.nothingToRemove(name));
    return "nothing-to-remove";
  }
  report("planned");

  const choice = await ui.ask(projectRemovalCard(plan, name));
  if (choice === "cancel") {
    report("cancelled");
    return "cancelled";
  }
  let kept: string[];
  let lfsKept: boolean;
  try {
    ({ kept, lfsKept } = readRemovalResult(await sync.invoke("remove_zembrook_from_project", { chatId, keepWhatIsUsed: choice === "keep-used" })));
  } catch (e) {
    return failed(e);
  }
  report("done");
  if (kept.length > 0) {
    controller.showInfo(R.keptUsed(name));
    void controller.readChats().catch(() => {});
    return "kept-used";
  }
  const after = await ui.done({ title: R.doneTitle(name), body: (lfsKept ? R.doneBodyLfs : R.doneBody) + R.doneAsk });
  // Off Home's list only: the chats and the folder stay.
  if (after === "remove" && folder !== "") hideProject(folder);
  controller.showInfo(R.removed(name));
  void controller.readChats().catch(() => {});
  return "removed";
}
