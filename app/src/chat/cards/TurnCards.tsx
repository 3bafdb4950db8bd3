// The cards a settled turn leaves above the composer: the brief (or the
// "Nothing is built yet" floor), the build-ready card, the next steps and
// the notice of a change that did not reach the running game. Play, Reload
// and publishing steps belong to screens that come later: their cards show
// here without those presses.
import { useEffect, useRef } from "react";
import { TEXT } from "../../text/text";
import type { ChatCards } from "../../controller/cards";
import type { Brief } from "./brief";
import { Card } from "../transcript/Transcript";

const W = TEXT.turnCards;

export type CardActions = {
  // The brief card was put on screen (the controller checks it was).
  drawn: () => void;
  go: () => void;
  change: () => void;
  skip: () => void;
  step: (label: string, detail: string | null) => void;
  skipSteps: () => void;
  busy: boolean;
};

function BriefRows({ brief }: { brief: Brief }) {
  return (
    <dl className="zb-brief">
      <dd className="zb-brief-game">{brief.game}</dd>
      <dt>{W.brief.looks}</dt>
      <dd>{brief.looks}</dd>
      {brief.kind && (
        <>
          <dt>{W.brief.kind}</dt>
          <dd>{W.brief.kindValue(brief.kind, brief.kindWhy)}</dd>
        </>
      )}
      <dt>{W.brief.firstPlayable}</dt>
      <dd>{brief.firstPlayable}</dd>
      <dt>{W.brief.after}</dt>
      <dd>
        <ol>
          {brief.nextSteps.map((s, i) => (
            <li key={i}>{s}</li>
          ))}
        </ol>
      </dd>
      {brief.notInThisVersion.length > 0 && (
        <>
          <dt>{W.brief.notInVersion}</dt>
          <dd>
            <ul>
              {brief.notInThisVersion.map((s, i) => (
                <li key={i}>{s}</li>
              ))}
            </ul>
          </dd>
        </>
      )}
      {brief.comparables.length > 0 && (
        <>
          <dt>{W.brief.comparables}</dt>
          <dd>
            <ul>
              {brief.comparables.map((c, i) => (
                <li key={i}>{c.name}</li>
              ))}
            </ul>
          </dd>
        </>
      )}
      {brief.comparablesLookup === "none_found" && <dd>{W.brief.noComparables}</dd>}
      {brief.comparablesLookup === "failed" && brief.comparablesLookupReason && <dd>{W.brief.lookupFailed(brief.comparablesLookupReason)}</dd>}
    </dl>
  );
}

export function TurnCards({ cards, actions }: { cards: ChatCards; actions: CardActions }) {
  const brief = cards.briefCard;
  const briefRef = useRef<HTMLElement>(null);
  const { drawn } = actions;
  useEffect(() => {
    if (brief) drawn();
  }, [brief, drawn]);
  // Play pressed while a brief waits points at Go: the card comes into view with focus.
  useEffect(() => {
    if (brief?.goPointed) {
      briefRef.current?.scrollIntoView({ block: "nearest" });
      briefRef.current?.focus();
    }
  }, [brief?.goPointed]);
  // Publishing steps wait for the publishing tools; the rest are offered.
  const steps = cards.nextStepsCard?.steps.filter((s) => s.publishKind === null) ?? [];
  const publishing = cards.nextStepsCard?.steps.some((s) => s.publishKind !== null) ?? false;
  return (
    <>
      {cards.directorNotice && <Card title={cards.directorNotice.title} body={cards.directorNotice.message} />}
      {brief && (
        <section ref={briefRef} tabIndex={-1} className="zb-turn-card zb-brief-card" aria-label={brief.brief ? W.brief.title : W.brief.floorTitle}>
          <strong>{brief.brief ? W.brief.title : W.brief.floorTitle}</strong>
          {brief.brief ? <h2 className="zb-brief-title">{brief.brief.title}</h2> : <p>{W.brief.floorBody}</p>}
          {brief.brief && <BriefRows brief={brief.brief} />}
          {brief.goPointed && <p role="status">{W.brief.pressGo}</p>}
          <div className="zb-row">
            <button type="button" className="zb-button zb-primary" disabled={actions.busy} onClick={actions.go}>
              {W.brief.go}
            </button>
            {brief.brief && (
              <>
                <button type="button" className="zb-button" onClick={actions.change}>
                  {W.brief.change}
                </button>
                <button type="button" className="zb-button" disabled={actions.busy} onClick={actions.skip}>
                  {W.brief.skip}
                </button>
              </>
            )}
          </div>
        </section>
      )}
      {cards.buildReady && <Card title={W.ready.title} body={cards.buildReady.tryFirst ?? W.ready.pressPlay} />}
      {steps.length > 0 && (
        <section className="zb-turn-card" aria-label={W.next.label}>
          <strong>{publishing ? W.next.publishingTitle : W.next.title}</strong>
          <div className="zb-row">
            {steps.map((s, i) => (
              <button key={i} type="button" className="zb-button" title={s.detail ?? undefined} disabled={actions.busy} onClick={() => actions.step(s.label, s.detail)}>
                {s.label}
              </button>
            ))}
            <button type="button" className="zb-button zb-quiet" onClick={actions.skipSteps}>
              {W.next.skip}
            </button>
          </div>
        </section>
      )}
    </>
  );
}
