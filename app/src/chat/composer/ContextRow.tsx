// The row "Context for the next message": offers to add what the editor's
// Debugger lists and what the last run printed, and the chips added.
import { TEXT } from "../../text/text";
import type { ContextChip } from "./context";

const X = TEXT.director.contextChips;
const OFFERS: { kind: ContextChip["kind"]; label: string }[] = [
  { kind: "debugger", label: X.debugger },
  { kind: "output", label: X.outputChip },
];

export function ContextRow({ chips, onAdd, onRemove }: { chips: readonly ContextChip[]; onAdd: (kind: ContextChip["kind"]) => void; onRemove: (kind: ContextChip["kind"]) => void }) {
  return (
    <div className="zb-context-chips" role="group" aria-label={X.row}>
      <span className="zb-muted">{X.row}</span>
      {OFFERS.map((o) => {
        const chip = chips.find((c) => c.kind === o.kind);
        if (!chip)
          return (
            <button key={o.kind} type="button" className="zb-button zb-small" onClick={() => onAdd(o.kind)}>
              {`+ ${o.label}`}
            </button>
          );
        return (
          <span key={o.kind} className="zb-chip">
            <span>{chip.label}</span>
            <button type="button" className="zb-icon-button zb-chip-x" aria-label={X.remove(chip.label)} title={X.remove(chip.label)} onClick={() => onRemove(o.kind)}>
              ×
            </button>
          </span>
        );
      })}
    </div>
  );
}
