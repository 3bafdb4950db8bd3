// The project menu's dialogs: renaming a project in project.godot, and
// deleting a project after asking, naming the folder.
import { useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { projectNameProblem, readProjectDelete, readProjectRename } from "../ipc/contracts/projects";
import { errorText } from "../ipc/errors";
import type { LauncherProject } from "./launcher";

// What the dialogs need of a project.
type Named = Pick<LauncherProject, "name" | "folderPath">;

export function DeleteProjectDialog({
  project,
  chatIds,
  sync,
  onClose,
  onDeleted,
}: {
  project: Named;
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
  return <ProjectConfirmDialog title={H.deleteTitle(project.name)} description={H.deleteBody(project.folderPath)} failure={failure} busy={busy} confirm={busy ? H.deleting : H.deleteConfirm} onConfirm={remove} onClose={onClose} />;
}

// A project question with Cancel (focused) and one destructive answer.
// While the answer runs neither button works and the dialog stays; a
// failure shows above the buttons.
export function ProjectConfirmDialog({
  title,
  description,
  failure,
  busy,
  confirm,
  onConfirm,
  onClose,
}: {
  title: string;
  description: string;
  failure: string | null;
  busy: boolean;
  confirm: string;
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <ZbDialog open onOpenChange={(o) => !o && !busy && onClose()} title={title} description={description} alert>
      {failure && (
        <p role="alert" className="zb-danger-text">
          {failure}
        </p>
      )}
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" onClick={onClose} disabled={busy} autoFocus>
          {TEXT.common.cancel}
        </button>
        <button type="button" className="zb-button zb-destructive" onClick={onConfirm} disabled={busy}>
          {confirm}
        </button>
      </div>
    </ZbDialog>
  );
}

export function RenameProjectDialog({
  project,
  sync,
  onClose,
  onRenamed,
}: {
  project: Named;
  sync: LocalSync;
  onClose: () => void;
  onRenamed: (name: string) => void;
}) {
  const M = TEXT.projectMenu;
  const [name, setName] = useState(project.name);
  const [shown, setShown] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const problem = projectNameProblem(name);
  const rename = () => {
    if (problem) {
      setShown(problem === "empty" ? M.nameEmpty : M.nameInvalid);
      return;
    }
    setBusy(true);
    setShown(null);
    sync
      .invoke("rename_project_config_name", { folderPath: project.folderPath, name: name.trim() })
      .then(readProjectRename)
      .then(
        (written) => {
          setBusy(false);
          onRenamed(written);
        },
        (e: unknown) => {
          setBusy(false);
          setShown(errorText(e));
        },
      );
  };
  return (
    <ZbDialog open onOpenChange={(o) => !o && !busy && onClose()} title={M.renameTitle(project.name)} description={M.renameBody}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          rename();
        }}
      >
        <label htmlFor="zb-rename-project">{M.renameLabel}</label>
        <input
          id="zb-rename-project"
          className="zb-input"
          value={name}
          autoFocus
          disabled={busy}
          aria-invalid={shown !== null}
          aria-describedby={shown !== null ? "zb-rename-problem" : undefined}
          onChange={(e) => {
            setName(e.target.value);
            setShown(null);
          }}
        />
        {shown && (
          <p id="zb-rename-problem" role="alert" className="zb-danger-text">
            {shown}
          </p>
        )}
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" onClick={onClose} disabled={busy}>
            {TEXT.common.cancel}
          </button>
          <button type="submit" className="zb-button zb-primary" disabled={busy}>
            {busy ? M.renaming : M.renameSave}
          </button>
        </div>
      </form>
    </ZbDialog>
  );
}
