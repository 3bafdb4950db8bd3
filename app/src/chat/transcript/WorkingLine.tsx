// The working line while a turn runs: a spinner (a question mark while a
// question waits), what the turn is doing (the step, the Godot editor's
// busy work or Blender's silence), the elapsed clock, the model's thinking
// behind a toggle, and the card of a step that has gone quiet.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import type { LocalSync } from "../../ipc/localSync";
import type { ActionItem } from "../steps/steps";
import { busyLine, elapsedClock, OFFER_OPEN_EDITOR_AFTER_MS } from "./working";
import { useStepStall, type EditorBusyState } from "./watches";
import { Card } from "./Transcript";

const T = TEXT.director.transcript;
const W = TEXT.liveTurn.working;
const S = TEXT.director.working;

export function WorkingLine({
  sync,
  folder,
  step,
  title,
  startedAt,
  now,
  asking,
  busy,
  inEditor,
  thinking,
  thinkingOpen,
  onOpenEditor,
  onStopTurn,
  onStopBlender,
}: {
  sync: LocalSync;
  folder: string | null;
  step: ActionItem | null;
  title: string | null;
  startedAt: number;
  now: number;
  asking: boolean;
  busy: EditorBusyState;
  // The page is the editor's own dock: no "Open editor".
  inEditor: boolean;
  thinking: string | null;
  // The thinking shows unfolded at first (the "thinking" view).
  thinkingOpen: boolean;
  onOpenEditor: () => void;
  onStopTurn: () => void;
  onStopBlender: () => Promise<unknown>;
}) {
  const stall = useStepStall(sync, folder, asking ? null : step, now);
  const [showThinking, setShowThinking] = useState<boolean | null>(null);
  const [blenderFailure, setBlenderFailure] = useState<string | null>(null);
  const thought = useRef<HTMLDivElement>(null);
  const thinkingShown = thinking !== null && (showThinking ?? thinkingOpen);
  // The summary stays scrolled to its newest words.
  useEffect(() => {
    const el = thought.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [thinking, thinkingShown]);

  const busyMs = busy ? Math.max(0, now - busy.since) : 0;
  const line = asking ? T.needsInput : busy ? busyLine(busy.entry, busyMs) : stall.idleMinutes !== null ? W.blenderIdle(stall.idleMinutes) : (title ?? T.working);
  const minutes = S.minutes(stall.minutes);
  return (
    <>
      <div className="zb-working" role="status" aria-live="polite">
        <span className={asking ? "zb-ask-mark" : "zb-spinner"} aria-hidden>
          {asking ? "?" : ""}
        </span>
        <span>{line}</span>
        {!asking && busy && !inEditor && busyMs >= OFFER_OPEN_EDITOR_AFTER_MS && (
          <button type="button" className="zb-button zb-ghost zb-small" onClick={onOpenEditor}>
            {W.openEditor}
          </button>
        )}
        <span className="zb-muted zb-clock">{elapsedClock(now - startedAt)}</span>
        {thinking !== null && (
          <button type="button" className="zb-button zb-ghost zb-small" aria-expanded={thinkingShown} onClick={() => setShowThinking(!thinkingShown)}>
            {thinkingShown ? W.hideThinking : W.showThinking}
          </button>
        )}
      </div>
      {thinkingShown && (
        <div ref={thought} className="zb-thinking zb-muted">
          {thinking}
        </div>
      )}
      {stall.card === "blender" && (
        <Card title={W.blenderStallTitle(minutes)} body={W.blenderStallBody}>
          <button
            type="button"
            className="zb-button"
            title={W.stopBlenderTip}
            onClick={() => {
              setBlenderFailure(null);
              onStopBlender().catch((e: unknown) => setBlenderFailure(W.stopBlenderFailed(e instanceof Error ? e.message : String(e))));
            }}
          >
            {W.stopBlender}
          </button>
          <button type="button" className="zb-button zb-ghost" title={S.waitTip} onClick={stall.snooze}>
            {S.wait}
          </button>
          {blenderFailure && (
            <span className="zb-notice" role="alert">
              {blenderFailure}
            </span>
          )}
        </Card>
      )}
      {stall.card === "step" && (
        <Card title={S.stallTitle(minutes)} body={S.stallBody(title ?? T.working)}>
          <button type="button" className="zb-button" onClick={onStopTurn}>
            {S.stopTurn}
          </button>
          <button type="button" className="zb-button zb-ghost" title={S.waitTip} onClick={stall.snooze}>
            {S.wait}
          </button>
        </Card>
      )}
    </>
  );
}
