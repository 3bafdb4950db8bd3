// The card Home shows while a picked project is opened: the running check
// with Cancel, a choice among the projects of a zip or below a folder, the
// question for a zip whose folder is already there, an empty folder's 2D or
// 3D question, a Unity project's import, or why it cannot be opened. While
// the editor opens the project, the "Opening project" wait shows instead.
import { useState } from "react";
import { TEXT } from "../text/text";
import { WaitDialog } from "./WaitDialog";
import { EDITOR_HOST_OPENING_EVENT, editorOpeningWait, waitView } from "./wait";
import { useEvent } from "../ipc/hooks";
import type { WorldKind } from "./firstConversation";
import { baseName } from "./intake";
import { readOnlyLine } from "./additions";
import type { ProjectAddition, ProjectAdditions } from "../ipc/contracts/projects";

export type Intake =
  | { kind: "busy"; line: string; path: string }
  | { kind: "choose"; zipPath: string; choices: string[] }
  | { kind: "within"; folderPath: string; projects: { folderPath: string; label: string }[] }
  | { kind: "no-project"; folderPath: string }
  | { kind: "empty"; folderPath: string }
  | { kind: "unity"; folderPath: string; version: string }
  | { kind: "unity-failed"; folderPath: string; line: string; projectPath: string | null }
  | { kind: "opening"; path: string; since: number; chatId?: string }
  | { kind: "existing"; zipPath: string; folderPath: string }
  | { kind: "additions"; sessionId: string; folderPath: string; name: string | null; additions: ProjectAddition[]; play: boolean }
  | { kind: "godot-open"; sessionId: string; folderPath: string; name: string | null; additions: ProjectAdditions }
  | { kind: "refused"; title: string; line: string };

export type IntakeActions = {
  onChoose: (choice: string) => void;
  onChooseFolder: (folder: string) => void;
  onChooseAnother: () => void;
  onCreateHere: (folder: string, worldKind?: WorldKind | null) => void;
  onImportUnity: (folder: string) => void;
  onDeleteImport: (projectPath: string) => void;
  onCancel: () => void;
  onDismiss: () => void;
  onAdditions: (choice: "add" | "without" | "cancel") => void;
  onOpenAnyway: () => void;
};

// The empty folder's question: 2D, 3D or left to the plan.
function EmptyFolder({ folderPath, onCreateHere, onDismiss }: { folderPath: string; onCreateHere: IntakeActions["onCreateHere"]; onDismiss: () => void }) {
  const N = TEXT.newProject;
  const E = TEXT.firstConversation.emptyFolder;
  const [kind, setKind] = useState<WorldKind | null>(null);
  const title = E.title(baseName(folderPath));
  return (
    <section className="zb-notice" aria-label={title}>
      <strong>{title}</strong>
      <p>{E.line}</p>
      <span id="zb-empty-kind">{N.kindLabel}</span>
      <div role="radiogroup" aria-labelledby="zb-empty-kind" className="zb-segmented">
        {(["2d", "3d"] as const).map((k) => (
          <button key={k} type="button" role="radio" aria-checked={kind === k} onClick={() => setKind((c) => (c === k ? null : k))}>
            {N.kinds[k][0]}
          </button>
        ))}
      </div>
      <span className="zb-muted">{kind ? N.kinds[kind][1] : TEXT.firstConversation.unsetKind}</span>
      <div className="zb-row">
        <button type="button" className="zb-button zb-primary" onClick={() => onCreateHere(folderPath, kind)}>
          {E.create}
        </button>
        <button type="button" className="zb-button" onClick={onDismiss}>
          {TEXT.projectOpen.dismiss}
        </button>
      </div>
    </section>
  );
}

export function IntakeCard({ intake, onChoose, onChooseFolder, onChooseAnother, onCreateHere, onImportUnity, onDeleteImport, onCancel, onDismiss, onAdditions, onOpenAnyway }: { intake: Intake } & IntakeActions) {
  const O = TEXT.projectOpen;
  const closing = (
    <>
      <button type="button" className="zb-button" onClick={onChooseAnother}>
        {O.chooseAnother}
      </button>
      <button type="button" className="zb-button" onClick={onDismiss}>
        {O.dismiss}
      </button>
    </>
  );
  if (intake.kind === "busy")
    return (
      <section className="zb-notice" role="status" aria-label={intake.line}>
        <span>
          <span className="zb-spinner" aria-hidden /> {intake.line}
        </span>
        <span className="zb-muted">{intake.path}</span>
        <div className="zb-row">
          <button type="button" className="zb-button" onClick={onCancel}>
            {O.cancel}
          </button>
        </div>
      </section>
    );
  if (intake.kind === "opening") return <OpeningWait since={intake.since} chatId={intake.chatId} />;
  if (intake.kind === "empty") return <EmptyFolder folderPath={intake.folderPath} onCreateHere={onCreateHere} onDismiss={onDismiss} />;
  if (intake.kind === "unity") {
    const U = TEXT.firstConversation.unity;
    const title = U.title(intake.version);
    return (
      <section className="zb-notice" aria-label={title}>
        <strong>{title}</strong>
        <span className="zb-muted">{intake.folderPath}</span>
        <p>{U.line}</p>
        <div className="zb-row">
          <button type="button" className="zb-button zb-primary" onClick={() => onImportUnity(intake.folderPath)}>
            {U.importButton}
          </button>
          {closing}
          <button type="button" className="zb-button" onClick={() => onCreateHere(intake.folderPath)}>
            {O.createHere}
          </button>
        </div>
      </section>
    );
  }
  if (intake.kind === "unity-failed") {
    const U = TEXT.firstConversation.unity;
    const title = U.couldntImport(baseName(intake.folderPath));
    return (
      <section className="zb-notice zb-danger" role="alert" aria-label={title}>
        <strong>{title}</strong>
        <p>{intake.line}</p>
        <div className="zb-row">
          {intake.projectPath && (
            <button type="button" className="zb-button" onClick={() => onDeleteImport(intake.projectPath!)}>
              {U.delete}
            </button>
          )}
          {closing}
        </div>
      </section>
    );
  }
  if (intake.kind === "godot-open") {
    const title = O.godotOpen.title(intake.name);
    return (
      <section className="zb-notice" aria-label={title}>
        <strong>{title}</strong>
        <p>{O.godotOpen.line}</p>
        <div className="zb-row">
          <button type="button" className="zb-button" onClick={onOpenAnyway}>
            {O.godotOpen.openAnyway}
          </button>
          <button type="button" className="zb-button" onClick={onCancel}>
            {O.cancel}
          </button>
        </div>
      </section>
    );
  }
  if (intake.kind === "additions") {
    const A = O.additions;
    const title = A.title(intake.name);
    const readOnly = readOnlyLine(intake.additions);
    return (
      <section className="zb-notice" aria-label={title}>
        <strong>{title}</strong>
        <p>{intake.play ? A.playLead : A.lead}</p>
        {intake.additions.length > 0 && (
          <>
            <p>
              <strong>{A.whatGetsAdded}</strong>
            </p>
            <ul aria-label={A.whatGetsAdded}>
              {intake.additions.map((a) => (
                <li key={a.path}>
                  <code>{a.path}</code> <span className="zb-muted">{a.why}</span>
                </li>
              ))}
            </ul>
          </>
        )}
        {readOnly && <p>{readOnly}</p>}
        <p className="zb-muted">{A.uninstall}</p>
        <div className="zb-row">
          <button type="button" className="zb-button zb-primary" onClick={() => onAdditions("add")}>
            {A.add}
          </button>
          <button type="button" className="zb-button" title={A.withoutHelp} aria-description={A.withoutHelp} onClick={() => onAdditions("without")}>
            {A.without}
          </button>
          <button type="button" className="zb-button" onClick={() => onAdditions("cancel")}>
            {A.cancel}
          </button>
        </div>
      </section>
    );
  }
  if (intake.kind === "existing") {
    const title = O.existingTitle(baseName(intake.folderPath));
    return (
      <section className="zb-notice" aria-label={title}>
        <strong>{title}</strong>
        <p>{O.existingLine(baseName(intake.zipPath), intake.folderPath)}</p>
        <div className="zb-row">
          <button type="button" className="zb-button zb-primary" onClick={() => onChooseFolder(intake.folderPath)}>
            {O.openExisting}
          </button>
          <button type="button" className="zb-button" onClick={onDismiss}>
            {O.dismiss}
          </button>
        </div>
      </section>
    );
  }
  if (intake.kind === "choose" || intake.kind === "within") {
    const where = intake.kind === "choose" ? baseName(intake.zipPath) : baseName(intake.folderPath);
    const title = O.projectsFound(intake.kind === "choose" ? intake.choices.length : intake.projects.length, where);
    return (
      <section className="zb-notice" aria-label={title}>
        <strong>{title}</strong>
        <p>{O.chooseOne}</p>
        <div className="zb-row">
          {intake.kind === "choose"
            ? intake.choices.map((c) => (
                <button key={c} type="button" className="zb-button" onClick={() => onChoose(c)}>
                  {c.replace(/[\\/]?project\.godot$/, "") || where}
                </button>
              ))
            : intake.projects.map((p) => (
                <button key={p.folderPath} type="button" className="zb-button" onClick={() => onChooseFolder(p.folderPath)}>
                  {p.label}
                </button>
              ))}
          {closing}
        </div>
      </section>
    );
  }
  const title = intake.kind === "no-project" ? O.noProject(baseName(intake.folderPath)) : intake.title;
  const line = intake.kind === "no-project" ? O.noProjectLine : intake.line;
  return (
    <section className="zb-notice zb-danger" role="alert" aria-label={title}>
      <strong>{title}</strong>
      <p>{line}</p>
      <div className="zb-row">
        {closing}
        {intake.kind === "no-project" && (
          <button type="button" className="zb-button zb-primary" onClick={() => onCreateHere(intake.folderPath)}>
            {O.createHere}
          </button>
        )}
      </div>
    </section>
  );
}

// The editor opening the project: "Opening project" until the program says
// the editor imports the project's assets.
function OpeningWait({ since, chatId }: { since: number; chatId: string | undefined }) {
  const [kind, setKind] = useState<"opening" | "importing">("opening");
  useEvent(EDITOR_HOST_OPENING_EVENT, (payload) => {
    const next = editorOpeningWait(payload, chatId);
    if (next) setKind(next);
  });
  return <WaitDialog view={waitView(kind)} since={since} />;
}
