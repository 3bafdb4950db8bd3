// The uninstall question and its outcome, as dialogs. `removalDialogs` is
// the question side the uninstall awaits; `RemovalDialogs`, mounted once by
// the shell, draws whichever is open. A new question answers an open one
// with its cancel.
import { useSyncExternalStore } from "react";
import { TEXT } from "../../text/text";
import { ZbDialog } from "../../menus/Zb";
import type { DesktopLocalController } from "../../shell/controller";
import { removeZembrookAsking, type RemovalCard, type RemovalChoiceId, type RemovalOutcome, type RemovalUi, type RemovedCard } from "./removal";

const R = TEXT.projectRemoval;

type Open = { kind: "ask"; card: RemovalCard; answer: (c: RemovalChoiceId | "cancel") => void } | { kind: "done"; card: RemovedCard; answer: (c: "keep" | "remove" | "close") => void };

let open: Open | null = null;
const listeners = new Set<() => void>();
function show(next: Open | null): void {
  open = next;
  for (const l of listeners) l();
}
// A dialog put up over an open one answers that one first.
function replace(next: Open): void {
  const was = open;
  if (was?.kind === "ask") was.answer("cancel");
  else if (was?.kind === "done") was.answer("close");
  show(next);
}

export const removalDialogs: RemovalUi = {
  ask: (card) =>
    new Promise((resolve) => {
      const me: Open = {
        kind: "ask",
        card,
        answer: (c) => {
          if (open === me) show(null);
          resolve(c);
        },
      };
      replace(me);
    }),
  done: (card) =>
    new Promise((resolve) => {
      const me: Open = {
        kind: "done",
        card,
        answer: (c) => {
          if (open === me) show(null);
          resolve(c);
        },
      };
      replace(me);
    }),
};

// The uninstall as every menu starts it.
export function uninstallFromProject(controller: DesktopLocalController, sessionId: string): Promise<RemovalOutcome> {
  return removeZembrookAsking(controller, sessionId, removalDialogs);
}

export function RemovalDialogs() {
  const current = useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => open,
  );
  if (!current) return null;
  if (current.kind === "done")
    return (
      <ZbDialog open onOpenChange={(o) => !o && current.answer("close")} title={current.card.title} description={current.card.body}>
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" onClick={() => current.answer("close")}>
            {TEXT.common.close}
          </button>
          <button type="button" className="zb-button" onClick={() => current.answer("remove")}>
            {R.removeFromList}
          </button>
          <button type="button" className="zb-button zb-primary" onClick={() => current.answer("keep")} autoFocus>
            {R.keepInList}
          </button>
        </div>
      </ZbDialog>
    );
  const card = current.card;
  return (
    <ZbDialog open onOpenChange={(o) => !o && current.answer("cancel")} title={card.title} className="zb-removal-dialog">
      {card.paragraphs.map((p) => (
        <p key={p}>{p}</p>
      ))}
      {card.inUse && (
        <>
          <p>{card.inUse.head}</p>
          <ul className="zb-removal-list">
            {card.inUse.lines.map((l) => (
              <li key={l}>{l}</li>
            ))}
          </ul>
          <p>{card.inUse.tail}</p>
        </>
      )}
      <details className="zb-removal-details">
        <summary>{R.details}</summary>
        {card.details.map((d) => (
          <div key={d.head}>
            <p>{d.head}</p>
            {d.items.length > 0 && (
              <ul className="zb-removal-list">
                {d.items.map((i) => (
                  <li key={i}>{i}</li>
                ))}
              </ul>
            )}
          </div>
        ))}
      </details>
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" onClick={() => current.answer("cancel")} autoFocus>
          {TEXT.common.cancel}
        </button>
        {card.choices.map((c) => (
          <button key={c.id} type="button" className={c.destructive ? "zb-button zb-destructive" : "zb-button"} onClick={() => current.answer(c.id)}>
            {c.label}
          </button>
        ))}
      </div>
    </ZbDialog>
  );
}
