// The row "Context for the next message": offers to add what is selected
// in the editor, what the Debugger lists, what the last run printed and
// logged as errors, and pictures of the editor's views and of the running
// game; then the chips added. A game frame is shown until it is attached
// or dropped, and a click on it names the node under the pointer.
import { TEXT } from "../../text/text";
import type { ContextChip, EditorSelection } from "./context";
import type { EditorView, GameFrame, GamePoint } from "./captures";

const X = TEXT.director.contextChips;
type Kind = ContextChip["kind"];
const READS: { kind: Exclude<Kind, "selection">; label: string }[] = [
  { kind: "debugger", label: X.debugger },
  { kind: "output", label: X.outputChip },
  { kind: "runErrors", label: X.runErrors },
];
const VIEWS: { target: EditorView; label: string }[] = [
  { target: "viewport_2d", label: X.view2d },
  { target: "viewport_3d", label: X.view3d },
];

export type ContextParts = {
  context: readonly ContextChip[];
  selection: EditorSelection | null;
  frame: { frame: GameFrame; clicked: GamePoint | null } | null;
  addContext: (kind: Kind) => void;
  removeContext: (kind: Kind) => void;
  captureView: (target: EditorView) => void;
  captureFrame: () => void;
  clickFrame: (shown: { width: number; height: number }, at: { x: number; y: number }) => void;
  attachFrame: () => Promise<string | null>;
  cancelFrame: () => void;
};

export function ContextRow({ parts, onSentence }: { parts: ContextParts; onSentence: (s: string) => void }) {
  const offers: { kind: Kind; label: string }[] = [...(parts.selection ? [{ kind: "selection" as const, label: parts.selection.kind === "node" ? X.selectedNode : X.selectedLines }] : []), ...READS];
  const f = parts.frame;
  return (
    <div className="zb-context-chips" role="group" aria-label={X.row}>
      <span className="zb-muted">{X.row}</span>
      {offers
        .filter((o) => !parts.context.some((c) => c.kind === o.kind))
        .map((o) => (
          <button key={o.kind} type="button" className="zb-button zb-small" onClick={() => parts.addContext(o.kind)}>
            {`+ ${o.label}`}
          </button>
        ))}
      <button type="button" className="zb-button zb-small" onClick={parts.captureFrame} disabled={f !== null}>
        {`+ ${X.gameFrame}`}
      </button>
      {VIEWS.map((v) => (
        <button key={v.target} type="button" className="zb-button zb-small" onClick={() => parts.captureView(v.target)}>
          {`+ ${v.label}`}
        </button>
      ))}
      {parts.context.map((chip) => (
        <span key={chip.kind} className="zb-chip">
          <span>{chip.label}</span>
          <button type="button" className="zb-icon-button zb-chip-x" aria-label={X.remove(chip.label)} title={X.remove(chip.label)} onClick={() => parts.removeContext(chip.kind)}>
            ×
          </button>
        </span>
      ))}
      {f && (
        <figure className="zb-game-frame" role="group" aria-label={X.frameTitle}>
          <img
            src={f.frame.image}
            alt={X.frameTitle}
            width={f.frame.width}
            height={f.frame.height}
            style={{ width: "100%", maxWidth: 480, height: "auto", aspectRatio: `${f.frame.width} / ${f.frame.height}`, cursor: "crosshair", display: "block" }}
            onClick={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              parts.clickFrame({ width: r.width, height: r.height }, { x: e.clientX - r.left, y: e.clientY - r.top });
            }}
          />
          <figcaption className="zb-row">
            <span className="zb-muted" role="status">
              {f.clicked ? X.frameClicked(f.clicked.name, f.clicked.path) : X.frameHint}
            </span>
            <button type="button" className="zb-button zb-small" onClick={() => void parts.attachFrame().then((s) => s && onSentence(s))}>
              {X.frameAttach}
            </button>
            <button type="button" className="zb-button zb-small" onClick={parts.cancelFrame}>
              {X.frameCancel}
            </button>
          </figcaption>
        </figure>
      )}
    </div>
  );
}
