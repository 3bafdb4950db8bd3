// The card Home shows while a picked project is opened: a choice among the
// projects of a zip, or why it cannot be opened.
import { TEXT } from "../text/text";
import { baseName } from "./intake";

export type Intake =
  | { kind: "busy"; line: string }
  | { kind: "choose"; zipPath: string; choices: string[] }
  | { kind: "refused"; title: string; line: string };

export function IntakeCard({ intake, onChoose, onDismiss }: { intake: Intake; onChoose: (choice: string) => void; onDismiss: () => void }) {
  const N = TEXT.newProject;
  if (intake.kind === "busy")
    return (
      <section className="zb-notice" role="status">
        <span>
          <span className="zb-spinner" aria-hidden /> {intake.line}
        </span>
      </section>
    );
  if (intake.kind === "choose")
    return (
      <section className="zb-notice" aria-label={N.projectsFound(intake.choices.length, baseName(intake.zipPath))}>
        <strong>{N.projectsFound(intake.choices.length, baseName(intake.zipPath))}</strong>
        <p>{N.chooseOne}</p>
        <div className="zb-row">
          {intake.choices.map((c) => (
            <button key={c} type="button" className="zb-button" onClick={() => onChoose(c)}>
              {c.replace(/[\\/]?project\.godot$/, "") || baseName(intake.zipPath)}
            </button>
          ))}
          <button type="button" className="zb-button" onClick={onDismiss}>
            {N.dismiss}
          </button>
        </div>
      </section>
    );
  return (
    <section className="zb-notice zb-danger" role="alert">
      <strong>{intake.title}</strong>
      <p>{intake.line}</p>
      <div className="zb-row">
        <button type="button" className="zb-button" onClick={onDismiss}>
          {N.dismiss}
        </button>
      </div>
    </section>
  );
}
