// The next-session ask and plan, on Home's continue card and in the chat.
// The chat hook takes the moment the person stopped a game they started
// with Play as an input (`stoppedAfterPlay`, a count that grows with each
// stop); until the page's Play lands nothing raises it, so the ask reaches
// a person through Home on the day it was offered.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import {
  cancelNextSession,
  checkPicked,
  declineNextSession,
  loadPlan,
  localDay,
  nextSessionAt,
  offerNextSession,
  pickerDefaultTime,
  planLabel,
  planNextSession,
  sessionTime,
  type Invoke,
  type Plan,
  type PlanWhen,
  type Report,
} from "./nextSession";

const N = TEXT.homeCard.nextSession;

export type NextSessionPart = {
  game: string;
  plan: Plan | null;
  failed: boolean;
  busy: boolean;
  onPlan: (when: PlanWhen, atMs: number) => void;
  onCancel: () => void;
  onNotNow: () => void;
};

function Picker({ now, onSchedule, onClose, busy }: { now: number; onSchedule: (atMs: number) => void; onClose: () => void; busy: boolean }) {
  const today = localDay(now);
  const [day, setDay] = useState(today);
  const [time, setTime] = useState(() => pickerDefaultTime(today, now, sessionTime()));
  const [timeTouched, setTimeTouched] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const last = localDay(new Date(new Date(now).setDate(new Date(now).getDate() + 59)).getTime());
  const submit = () => {
    const c = checkPicked(day, time, Date.now());
    if (c.ok) onSchedule(c.atMs);
    else setProblem(c.problem === "tooSoon" ? N.tooSoon : c.problem === "tooLate" ? N.tooLate : N.invalid);
  };
  return (
    <form
      className="zb-next-picker"
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        }
      }}
    >
      <fieldset className="zb-row" aria-describedby={problem ? "zb-next-problem" : undefined}>
        <legend>{N.fieldLabel}</legend>
        <input
          className="zb-input"
          type="date"
          aria-label={N.dayLabel}
          min={today}
          max={last}
          value={day}
          autoFocus
          onChange={(e) => {
            setDay(e.target.value);
            setProblem(null);
            if (!timeTouched) setTime(pickerDefaultTime(e.target.value, Date.now(), sessionTime()));
          }}
        />
        <input
          className="zb-input"
          type="time"
          aria-label={N.timeLabel}
          value={time}
          onChange={(e) => {
            setTime(e.target.value);
            setTimeTouched(true);
            setProblem(null);
          }}
        />
      </fieldset>
      {problem && (
        <p id="zb-next-problem" role="alert" className="zb-danger-text">
          {problem}
        </p>
      )}
      <div className="zb-row">
        <button type="submit" className="zb-button zb-primary" disabled={busy}>
          {busy ? N.saving : N.schedule}
        </button>
        <button type="button" className="zb-button" onClick={onClose} disabled={busy}>
          {N.cancel}
        </button>
      </div>
    </form>
  );
}

// The ask ("Next session on <game>?") or, with a plan, the planned time
// with Change and Cancel.
export function DesktopLocalNextSession({ part, now }: { part: NextSessionPart; now: number }) {
  const [changing, setChanging] = useState(false);
  const [picking, setPicking] = useState(false);
  const wasBusy = useRef(part.busy);
  // A finished save closes the change.
  useEffect(() => {
    if (wasBusy.current && !part.busy) {
      setChanging(false);
      setPicking(false);
    }
    wasBusy.current = part.busy;
  }, [part.busy]);
  const { plan, busy } = part;
  if (plan && !changing) {
    const hint = plan.reminder ? null : part.failed ? N.reminderFailed : N.noReminderHere;
    return (
      <div className="zb-next-session" role="group" aria-label={N.region}>
        <p>{N.planned(planLabel(plan.atMs, now))}</p>
        {hint && <p className="zb-muted">{hint}</p>}
        <div className="zb-row">
          <button type="button" className="zb-button" disabled={busy} onClick={() => setChanging(true)}>
            {busy ? N.saving : N.change}
          </button>
          <button type="button" className="zb-button" disabled={busy} onClick={part.onCancel}>
            {busy ? N.saving : N.cancel}
          </button>
        </div>
      </div>
    );
  }
  const saturday = new Date(now).getDay() === 6 ? N.nextSaturday : N.saturday;
  const time = sessionTime();
  const choose = (when: Exclude<PlanWhen, "picked">) => part.onPlan(when, nextSessionAt(when, Date.now(), time));
  return (
    <div
      className="zb-next-session"
      role="group"
      aria-label={N.ask(part.game)}
      onKeyDown={(e) => {
        if (e.key === "Escape" && changing && !picking) {
          e.preventDefault();
          setChanging(false);
        }
      }}
    >
      <p>{N.ask(part.game)}</p>
      {picking ? (
        <Picker now={now} busy={busy} onClose={() => setPicking(false)} onSchedule={(atMs) => part.onPlan("picked", atMs)} />
      ) : (
        <div className="zb-row zb-wrap">
          <button type="button" className="zb-button" disabled={busy} onClick={() => choose("tomorrow_evening")}>
            {N.tomorrowEvening}
          </button>
          <button type="button" className="zb-button" disabled={busy} onClick={() => choose("saturday")}>
            {saturday}
          </button>
          <button type="button" className="zb-button" disabled={busy} onClick={() => choose("next_week")}>
            {N.nextWeek}
          </button>
          <button type="button" className="zb-button" disabled={busy} onClick={() => setPicking(true)}>
            {N.pickTime}
          </button>
          {changing ? (
            <button type="button" className="zb-button" disabled={busy} onClick={() => setChanging(false)}>
              {N.cancel}
            </button>
          ) : (
            <button type="button" className="zb-button" disabled={busy} onClick={part.onNotNow}>
              {N.noReminder}
            </button>
          )}
        </div>
      )}
      {busy && <p className="zb-muted">{N.saving}</p>}
    </div>
  );
}

export type NextSessionInputs = {
  chatId: string;
  offerKey: string;
  game: string;
  step: string | null;
  invoke: Invoke;
  report: Report;
};

// The state behind one ask: the plan as stored, saving, and the answers.
export function useNextSessionPart(o: NextSessionInputs, now: number, onSettled?: (answer: "planned" | "cancelled" | "declined") => void): NextSessionPart {
  const [plan, setPlan] = useState<Plan | null>(() => loadPlan(o.chatId, now));
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [chat, setChat] = useState(o.chatId);
  if (chat !== o.chatId) {
    setChat(o.chatId);
    setPlan(loadPlan(o.chatId, now));
    setFailed(false);
  }
  return {
    game: o.game,
    plan,
    failed,
    busy,
    onPlan: (when, atMs) => {
      setBusy(true);
      void planNextSession({ chatId: o.chatId, key: o.offerKey, game: o.game, when, atMs, step: o.step, now: Date.now(), invoke: o.invoke, report: o.report }).then((r) => {
        setPlan(r.plan);
        setFailed(r.failed);
        setBusy(false);
        onSettled?.("planned");
      });
    },
    onCancel: () => {
      setBusy(true);
      void cancelNextSession({ chatId: o.chatId, key: o.offerKey, now: Date.now(), invoke: o.invoke, report: o.report }).then(() => {
        setPlan(null);
        setFailed(false);
        setBusy(false);
        onSettled?.("cancelled");
      });
    },
    onNotNow: () => {
      declineNextSession({ key: o.offerKey, now: Date.now(), report: o.report });
      onSettled?.("declined");
    },
  };
}

// The chat's ask: raised when `stoppedAfterPlay` grows (the person stopped
// a game they started with Play), offered once a day per game, hidden
// while a turn runs; a plan made here stays shown in the chat.
export function useChatNextSessionAsk(o: NextSessionInputs & { stoppedAfterPlay: number; available: boolean; turnRunning: boolean; now: number }): NextSessionPart | null {
  const [asking, setAsking] = useState(false);
  const seen = useRef(o.stoppedAfterPlay);
  const part = useNextSessionPart(o, o.now, (answer) => answer !== "planned" && setAsking(false));
  useEffect(() => {
    if (o.stoppedAfterPlay === seen.current) return;
    seen.current = o.stoppedAfterPlay;
    // The offer is kept in page storage and reported; showing it follows.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (offerNextSession({ key: o.offerKey, chatId: o.chatId, step: o.step, available: o.available, now: Date.now(), report: o.report })) setAsking(true);
    // Only a new stop raises the ask; the other inputs ride along.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [o.stoppedAfterPlay]);
  if (o.turnRunning) return null;
  if (asking || part.busy) return part;
  return null;
}

export function DesktopLocalChatNextSession({ part, now }: { part: NextSessionPart | null; now: number }) {
  if (!part) return null;
  return (
    <div className="zb-chat-next-session">
      <DesktopLocalNextSession part={part} now={now} />
    </div>
  );
}
