// Under a finished reply: the model it ran on and how long it took, the
// message actions (Copy, and the "Message actions" menu, also on a right
// click of the reply), and under the newest reply "Undo · N files" or
// "Redo" while the controller reports files to undo or redo.
import { memo, useEffect, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import { ZbMenu, ZbMenuItem } from "../../menus/Zb";
import type { TurnFacts } from "../../ipc/contracts/snapshot";
import type { PickerWorld } from "../picker/models";
import { turnFooter } from "./finishing";

const F = TEXT.threadCards.footer;

// The selected text when the selection lies inside `el`.
function selectionIn(el: Element | null): string | null {
  const sel = window.getSelection();
  if (!el || !sel || sel.isCollapsed || !sel.anchorNode || !sel.focusNode) return null;
  if (!el.contains(sel.anchorNode) || !el.contains(sel.focusNode)) return null;
  const t = sel.toString();
  return t === "" ? null : t;
}

export type UndoCounts = { changes: number; redo: number };

export const ReplyFooter = memo(function ReplyFooter({ text, turn, world, undo, onUndo, onRedo, busy }: { text: string; turn: TurnFacts | null; world: PickerWorld | null; undo: UndoCounts | null; onUndo: () => void; onRedo: () => void; busy: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const line = turn ? turnFooter(turn, world) : null;
  // The reply is drawn just before this row.
  const reply = () => ref.current?.previousElementSibling ?? null;
  const copy = (t: string) =>
    void navigator.clipboard?.writeText(t).then(
      () => setCopied(true),
      () => {},
    );
  useEffect(() => {
    const el = reply();
    if (!el) return;
    const onMenu = (e: Event) => {
      // A code block has its own menu (Copy, Copy code).
      if (e.target instanceof Element && e.target.closest(".zb-md-codeblock")) return;
      e.preventDefault();
      setSelected(selectionIn(el));
      setOpen(true);
    };
    el.addEventListener("contextmenu", onMenu);
    return () => el.removeEventListener("contextmenu", onMenu);
  }, []);
  useEffect(() => {
    if (!copied) return;
    const h = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(h);
  }, [copied]);
  return (
    <div ref={ref} className="zb-reply-foot">
      {line && <span className="zb-muted zb-footer">{line}</span>}
      <span className="zb-grow" />
      {undo && undo.changes > 0 && (
        <button type="button" className="zb-button zb-ghost zb-small" disabled={busy} onClick={onUndo}>
          {F.undoFiles(undo.changes)}
        </button>
      )}
      {undo && undo.changes === 0 && undo.redo > 0 && (
        <button type="button" className="zb-button zb-ghost zb-small" disabled={busy} onClick={onRedo}>
          {F.redo}
        </button>
      )}
      <span className="zb-message-actions">
        <button type="button" className="zb-button zb-ghost zb-small" aria-live="polite" onClick={() => copy(text)}>
          {copied ? F.copied : F.copy}
        </button>
        <ZbMenu
          label={F.messageActions}
          open={open}
          onOpenChange={(o) => {
            if (o) setSelected(selectionIn(reply()));
            setOpen(o);
          }}
          trigger={
            <button type="button" className="zb-button zb-ghost zb-small" aria-label={F.messageActions} title={F.messageActions}>
              {"⋯"}
            </button>
          }
        >
          {selected !== null && (
            <ZbMenuItem detail={F.copySelectionKeys} onSelect={() => copy(selected)}>
              {F.copySelection}
            </ZbMenuItem>
          )}
          <ZbMenuItem onSelect={() => copy(text)}>{F.copyMessage}</ZbMenuItem>
        </ZbMenu>
      </span>
    </div>
  );
});
