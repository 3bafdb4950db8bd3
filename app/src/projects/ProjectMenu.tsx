// A project row's menu, and deleting a project after asking, naming the folder.
import { useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog, ZbMenu, ZbMenuItem, ZbMenuSeparator } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { readProjectDelete } from "../ipc/contracts/projects";
import { errorText } from "../ipc/errors";
import type { LauncherProject } from "./launcher";

// `onUninstall` and `onRemoveFromList` are left out where the host offers
// neither (the browser tab).
export function ProjectMenu({
  project,
  onOpen,
  onDelete,
  onUninstall,
  onRemoveFromList,
}: {
  project: LauncherProject;
  onOpen: () => void;
  onDelete: () => void;
  onUninstall?: () => void;
  onRemoveFromList?: () => void;
}) {
  const H = TEXT.home;
  const R = TEXT.projectRemoval;
  return (
    <ZbMenu
      label={H.projectActions(project.name)}
      width={220}
      trigger={
        <button type="button" className="zb-icon-button" aria-label={H.projectActions(project.name)}>
          ⋯
        </button>
      }
    >
      <ZbMenuItem onSelect={onOpen}>{H.open}</ZbMenuItem>
      <ZbMenuSeparator />
      {onUninstall && (
        <>
          <ZbMenuItem onSelect={onUninstall} disabled={project.openSessionId === null} detail={project.openSessionId === null ? R.needsChat : null}>
            {R.menuItem}
          </ZbMenuItem>
        </>
      )}
      {onRemoveFromList && <ZbMenuItem onSelect={onRemoveFromList}>{R.removeFromList}</ZbMenuItem>}
      {(onUninstall || onRemoveFromList) && <ZbMenuSeparator />}
      <ZbMenuItem onSelect={onDelete}>{H.deleteProject}</ZbMenuItem>
    </ZbMenu>
  );
}

export function DeleteProjectDialog({
  project,
  chatIds,
  sync,
  onClose,
  onDeleted,
}: {
  project: LauncherProject;
  chatIds: string[];
  sync: LocalSync;
  onClose: () => void;
  onDeleted: () => void;
}) {
  const H = TEXT.home;
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const remove = () => {
    setBusy(true);
    setFailure(null);
    sync
      .invoke("delete_project_folder", { folderPath: project.folderPath, chatIds })
      .then(readProjectDelete)
      .then(
        () => {
          setBusy(false);
          onDeleted();
        },
        (e: unknown) => {
          setBusy(false);
          setFailure(errorText(e));
        },
      );
  };
  return (
    <ZbDialog open onOpenChange={(o) => !o && !busy && onClose()} title={H.deleteTitle(project.name)} description={H.deleteBody(project.folderPath)} alert>
      {failure && (
        <p role="alert" className="zb-danger-text">
          {failure}
        </p>
      )}
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" onClick={onClose} disabled={busy} autoFocus>
          {TEXT.common.cancel}
        </button>
        <button type="button" className="zb-button zb-destructive" onClick={remove} disabled={busy}>
          {busy ? H.deleting : H.deleteConfirm}
        </button>
      </div>
    </ZbDialog>
  );
}
