// The cards under a reply that carries a game dev note or a building tip:
// folded to one line on Dismiss (remembered), turned off from their menu
// with an Undo, and chips that put a question into the composer or open
// the note's documentation link. Presses are reported on the "thread".
import { memo, useLayoutEffect, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import { ZbMenu, ZbMenuItem } from "../../menus/Zb";
import type { NoteCard, TipCard } from "../../ipc/contracts/snapshot";
import { docsHost, foldedCards, setCardChoice, setFolded, tipKey, useCardChoices, type CardChoice } from "./notes";
import type { LocalSync } from "../../ipc/localSync";

const N = TEXT.threadCards.notes;
// The pressed controls each card reports on the "thread" surface.
const PRESSES = {
  note: { gotIt: "note_got_it", expand: "note_expand", hide: "note_hide", ask: "note_ask", docs: "note_docs" },
  tip: { gotIt: "tip_got_it", expand: "tip_expand", hide: "tip_hide", use: "tip_use" },
} as const;

export type ReplyCardActions = {
  sync: Pick<LocalSync, "invoke"> | null;
  report: (control: string) => void;
  onCompose: (text: string) => void;
  onOpenLink: (url: string) => void;
};

function Body({ text, onMore }: { text: string; onMore: () => void }) {
  const ref = useRef<HTMLParagraphElement>(null);
  const [whole, setWhole] = useState(false);
  const [clamped, setClamped] = useState(false);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && !whole) setClamped(el.scrollHeight > el.clientHeight + 1);
  }, [text, whole]);
  return (
    <>
      <p ref={ref} className={whole ? "zb-card-body" : "zb-card-body zb-clamp-3"}>
        {text}
      </p>
      {(clamped || whole) && (
        <button
          type="button"
          className="zb-link"
          aria-expanded={whole}
          onClick={() => {
            if (!whole) onMore();
            setWhole(!whole);
          }}
        >
          {whole ? N.less : N.more}
        </button>
      )}
    </>
  );
}

function Card({ kind, cardKey, title, body, tryIt, chips, actions }: { kind: "note" | "tip"; cardKey: string; title: string; body: string; tryIt: string | null; chips: { label: string; control: string; run: () => void }[]; actions: ReplyCardActions & { turnOff: () => void } }) {
  const [folded, setFoldedState] = useState(() => foldedCards().includes(cardKey));
  const eyebrow = kind === "note" ? N.noteEyebrow : N.tipEyebrow;
  const presses = PRESSES[kind];
  const press = (control: string) => actions.report(control);
  if (folded)
    return (
      <button
        type="button"
        className="zb-reply-card zb-folded"
        aria-expanded={false}
        onClick={() => {
          press(presses.expand);
          setFolded(cardKey, false);
          setFoldedState(false);
        }}
      >
        {kind === "note" ? N.foldedNote(title) : N.foldedTip(title)}
      </button>
    );
  return (
    <section className={`zb-reply-card zb-${kind}-card`} aria-label={`${eyebrow}: ${title}`}>
      <div className="zb-row">
        <span className="zb-eyebrow">{eyebrow}</span>
        <span className="zb-grow" />
        <button
          type="button"
          className="zb-button zb-ghost zb-small"
          onClick={() => {
            press(presses.gotIt);
            setFolded(cardKey, true);
            setFoldedState(true);
          }}
        >
          {N.dismiss}
        </button>
        <ZbMenu
          label={N.menu}
          trigger={
            <button type="button" className="zb-button zb-ghost zb-small" aria-label={N.menu} title={N.menu}>
              {"⋯"}
            </button>
          }
        >
          <ZbMenuItem
            onSelect={() => {
              press(presses.hide);
              actions.turnOff();
            }}
          >
            {kind === "note" ? N.turnOffNotes : N.turnOffTips}
          </ZbMenuItem>
        </ZbMenu>
      </div>
      <strong>{title}</strong>
      <Body text={body} onMore={() => press(presses.expand)} />
      {tryIt && (
        <p className="zb-card-try">
          <strong>{N.tryIt}</strong> {tryIt}
        </p>
      )}
      {chips.length > 0 && (
        <div className="zb-row zb-chips">
          {chips.map((c) => (
            <button
              key={c.control}
              type="button"
              className="zb-chip"
              onClick={() => {
                press(c.control);
                c.run();
              }}
            >
              {c.label}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}

// The note and tip of one reply, each while its choice is on; turning one
// off says so here, with Undo.
export const ReplyCards = memo(function ReplyCards({ messageKey, note, tip, actions }: { messageKey: string; note: NoteCard | null; tip: TipCard | null; actions: ReplyCardActions }) {
  const choices = useCardChoices();
  const [turnedOff, setTurnedOff] = useState<CardChoice | null>(null);
  const turnOff = (name: CardChoice) => {
    setCardChoice(actions.sync, name, false);
    setTurnedOff(name);
  };
  const offLine = turnedOff && !choices[turnedOff] && (
    <p className="zb-reply-card zb-card-off" role="status">
      {turnedOff === "gameDevNotes" ? N.notesOff : N.tipsOff}{" "}
      <button
        type="button"
        className="zb-link"
        onClick={() => {
          actions.report(turnedOff === "gameDevNotes" ? "note_hide_undo" : "tip_hide_undo");
          setCardChoice(actions.sync, turnedOff, true);
          setTurnedOff(null);
        }}
      >
        {N.undo}
      </button>
    </p>
  );
  const host = note?.docsUrl ? docsHost(note.docsUrl) : null;
  return (
    <>
      {note && choices.gameDevNotes && (
        <Card
          kind="note"
          cardKey={messageKey}
          title={note.title}
          body={note.body}
          tryIt={note.tryIt}
          chips={[
            { label: N.askAbout, control: PRESSES.note.ask, run: () => actions.onCompose(N.askText(note.title)) },
            ...(note.docsUrl && host ? [{ label: N.docs(host), control: PRESSES.note.docs, run: () => actions.onOpenLink(note.docsUrl!) }] : []),
          ]}
          actions={{ ...actions, turnOff: () => turnOff("gameDevNotes") }}
        />
      )}
      {tip && choices.buildTips && (
        <Card
          kind="tip"
          cardKey={tipKey(messageKey)}
          title={tip.headline}
          body={tip.body}
          tryIt={null}
          chips={tip.tryAsking ? [{ label: N.tryAsking(tip.tryAsking), control: PRESSES.tip.use, run: () => actions.onCompose(tip.tryAsking!) }] : []}
          actions={{ ...actions, turnOff: () => turnOff("buildTips") }}
        />
      )}
      {offLine}
    </>
  );
});
