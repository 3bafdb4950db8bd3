// The chat's transcript: the thread items, the working line while a turn
// runs, the failure or stop card after it, and the scroll rules (follow
// the latest item until the reader leaves it; "Jump to latest" counts what
// arrived since).
import { UserText } from "./UserText";
import { SentFiles } from "./SentImages";
import { Fragment, memo, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { TEXT } from "../../text/text";
import { DesktopLocalMarkdown } from "../../markdown/DesktopLocalMarkdown";
import type { ThreadItem, AskItem } from "./threadItems";
import { stepTitle, stepsDigest, turnChecks, turnStepsLog, type ActionItem, type TurnStepsItem } from "../steps/steps";
import { AgentRow, PhaseLog, Thought } from "./AgentRows";
import { cleanLabel } from "../questions/ask";
import type { FailureCardView } from "./failureCard";
import { catchUpText, CATCH_UP_FRAME_MS } from "./finishing";

const T = TEXT.director.transcript;
const S = TEXT.directorScreen;
export const FOLLOW_SLACK_PX = 48;
export const LEAVE_PX = 2;
export const NOT_STOPPED_MS = 10_000;
export const SETTLE_MS = 700;
// The transcript draws the latest messages and more on request, so a long
// chat redraws a read at the cost of a short one.
export const MESSAGES_SHOWN = 120;

export function StepRow({ step }: { step: ActionItem }) {
  const [open, setOpen] = useState(false);
  const { title, mono } = stepTitle(step);
  const more = step.detail || step.output || step.diff || step.exitCode !== null;
  const mark = step.status === "running" ? "…" : step.status === "failed" || (step.exitCode ?? 0) !== 0 ? "✗" : step.status === "stopped" ? "■" : "✓";
  return (
    <li className={`zb-step zb-step-${step.status}`} data-call={step.callId}>
      <span className="zb-step-mark" aria-hidden>
        {mark}
      </span>
      <span className={mono ? "zb-mono" : undefined}>{title}</span>
      {more && (
        <button type="button" className="zb-button zb-ghost zb-small" aria-expanded={open} onClick={() => setOpen(!open)}>
          {S.detailToggle}
        </button>
      )}
      {open && (
        <pre className="zb-step-detail">
          {[step.detail, step.output, step.diff, step.exitCode !== null ? TEXT.director.transcript.exit(step.exitCode).replace(/^ · /, "") : null].filter(Boolean).join("\n\n")}
        </pre>
      )}
    </li>
  );
}

const M = TEXT.threadCards.made;

// The pictures and sounds the group's steps made, shown even while it is
// folded; each names its project path.
function MadeList({ steps }: { steps: readonly ActionItem[] }) {
  const made = steps.flatMap((s) => [
    ...(s.madePicture ? [{ key: `${s.key}:p`, path: s.madePicture.path, text: M.picture(s.madePicture.path.split("/").pop() ?? s.madePicture.path, s.madePicture.concept) }] : []),
    ...(s.madeSound ? [{ key: `${s.key}:s`, path: s.madeSound.path, text: M.sound(s.madeSound.kind, s.madeSound.path.split("/").pop() ?? s.madeSound.path, s.madeSound.seconds) }] : []),
  ]);
  if (!made.length) return null;
  return (
    <ul className="zb-made" aria-label={M.label}>
      {made.map((m) => (
        <li key={m.key} title={m.path}>
          {m.text}
        </li>
      ))}
    </ul>
  );
}

function StepsGroup({ item, verbose }: { item: TurnStepsItem; verbose: boolean }) {
  const last = item.steps[item.steps.length - 1];
  const endsFailed = last?.status === "failed";
  const [open, setOpen] = useState<boolean | null>(null);
  const isOpen = open ?? (item.live || verbose || endsFailed);
  const digest = stepsDigest(item.steps);
  const checks = turnChecks(item.steps);
  const head = endsFailed ? T.stoppedOnStep(stepTitle(last).title) + (last.exitCode !== null ? T.exit(last.exitCode) : "") : digest ? `${digest} · ${T.steps(item.steps.length)}` : T.steps(item.steps.length);
  return (
    <div className="zb-steps" role={endsFailed ? "alert" : undefined}>
      <div className="zb-row">
        <button type="button" className="zb-steps-head" aria-expanded={isOpen} onClick={() => setOpen(!isOpen)}>
          {head}
        </button>
        <button type="button" className="zb-button zb-ghost zb-small" onClick={() => void navigator.clipboard?.writeText(turnStepsLog(item.steps)).catch(() => {})}>
          {T.copyLog}
        </button>
      </div>
      {checks.length > 0 && <p className="zb-muted zb-checks">{checks.join(" · ")}</p>}
      <MadeList steps={item.steps} />
      {isOpen && (
        <ul className="zb-step-list">
          {item.steps.map((s) => (
            <StepRow key={s.key} step={s} />
          ))}
        </ul>
      )}
    </div>
  );
}

function AskRow({ item }: { item: AskItem }) {
  const word = TEXT.director.ask.status[item.status];
  return (
    <div className={`zb-ask-row${item.status === "expired" ? " zb-warning" : ""}`}>
      {item.ask.questions.map((q, i) => (
        <p key={q.key}>
          {q.question}
          {item.answers?.[q.key] !== undefined && (
            <>
              {" "}
              <strong>{cleanLabel(item.answers[q.key])}</strong>
            </>
          )}
          {i === 0 && <span className="zb-badge">{word}</span>}
        </p>
      ))}
    </div>
  );
}

// A reply that grows catches up with its stored text over 250 ms, in
// frames at least 33 ms apart, stopping at word boundaries; with reduced
// motion, or when the new text does not extend the old, it shows at once.
function AgentText({ text }: { text: string }) {
  const [shown, setShown] = useState(text);
  const base = useRef(text);
  useEffect(() => {
    const from = base.current;
    base.current = text;
    if (from === text) return;
    const reduce = typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    if (reduce || !text.startsWith(from)) {
      setShown(text);
      return;
    }
    let frame = 0;
    let last = -Infinity;
    const started = performance.now();
    const tick = (t: number) => {
      if (t - last >= CATCH_UP_FRAME_MS) {
        last = t;
        const next = catchUpText(from, text, t - started);
        setShown(next);
        if (next === text) return;
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      setShown(text);
    };
  }, [text]);
  return <DesktopLocalMarkdown markdown={shown} />;
}

// Items are equal when their fields are the same values, lists compared
// element by element: the unchanged messages of a read keep their items.
function sameItem(a: { item: ThreadItem; live: boolean; verbose: boolean }, b: { item: ThreadItem; live: boolean; verbose: boolean }): boolean {
  if (a.live !== b.live || a.verbose !== b.verbose) return false;
  if (a.item === b.item) return true;
  const x = a.item as Record<string, unknown>;
  const y = b.item as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  return keys.every((k) => {
    const u = x[k];
    const v = y[k];
    if (u === v) return true;
    return Array.isArray(u) && Array.isArray(v) && u.length === v.length && u.every((e, i) => e === v[i]);
  });
}

const Item = memo(function Item({ item, verbose }: { item: ThreadItem; live: boolean; verbose: boolean }) {
  switch (item.kind) {
    case "day":
      return (
        <div className="zb-day" role="separator">
          {item.label}
        </div>
      );
    case "user":
      return (
        <div className={`zb-user${item.optimistic ? " zb-optimistic" : ""}`} data-key={item.key}>
          <UserText text={item.text} />
          <SentFiles attachments={item.localAttachments} assets={item.localAssetReferences} />
        </div>
      );
    case "agent":
      return (
        <div className="zb-agent" data-key={item.key}>
          <AgentText text={item.text} />
        </div>
      );
    case "action":
      return (
        <ul className="zb-step-list zb-single">
          <StepRow step={item} />
        </ul>
      );
    case "turn-steps":
      return <StepsGroup item={item} verbose={verbose} />;
    case "subagent":
      return <AgentRow group={item} />;
    case "agent-finished":
      return null;
    case "plan":
      return (
        <div className="zb-plan">
          <strong>{S.planTitle}</strong>
          <ul>
            {item.steps.map((s, i) => (
              <li key={i} data-state={s.state}>
                {s.text}
              </li>
            ))}
          </ul>
        </div>
      );
    case "ask":
      return <AskRow item={item} />;
    case "phase-log":
      return <PhaseLog item={item} />;
    case "thought":
      return <Thought item={item} />;
    case "playtest":
      return (
        <p className="zb-muted" data-pack={item.packId ?? undefined}>
          {S.playtestLine(item.testers, item.sessions, Math.round(item.seconds / 60), item.crashes, item.reports, item.tester)}
        </p>
      );
  }
}, sameItem);

export function FailureCard({ view, onAction }: { view: FailureCardView; onAction: (id: FailureCardView["actions"][number]["id"]) => void }) {
  return (
    <div className={`zb-turn-card zb-tone-${view.tone}`} role="alert" data-kind={view.kind}>
      <strong>{view.title}</strong>
      <p>
        {view.kept ? `${TEXT.director.failure.kept} ` : ""}
        {view.body}
      </p>
      {view.commandLine && <pre className="zb-mono zb-command-line">{view.commandLine}</pre>}
      <details>
        <summary>{TEXT.director.failure.details}</summary>
        <pre className="zb-mono">{view.detail}</pre>
      </details>
      <div className="zb-row">
        {view.actions.map((a) => (
          <button key={a.id} type="button" className="zb-button" disabled={a.disabledReason !== null} title={a.disabledReason ?? undefined} onClick={() => onAction(a.id)}>
            {a.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function Card({ title, body, children, tone = "attention" }: { title: string; body: string; children?: ReactNode; tone?: "attention" | "fault" }) {
  return (
    <div className={`zb-turn-card zb-tone-${tone}`} role={tone === "fault" ? "alert" : "status"}>
      <strong>{title}</strong>
      <p>{body}</p>
      <div className="zb-row">{children}</div>
    </div>
  );
}

// A key pressed inside a block that scrolls by itself (a step's output)
// scrolls that block, not the transcript.
function insideInnerScroller(from: HTMLElement, outer: HTMLElement): boolean {
  for (let e: HTMLElement | null = from; e && e !== outer; e = e.parentElement) {
    const y = getComputedStyle(e).overflowY;
    if ((y === "auto" || y === "scroll") && e.scrollHeight > e.clientHeight) return true;
  }
  return false;
}

const countArrived = (items: readonly ThreadItem[], from: number) => {
  let replies = 0;
  let steps = 0;
  for (const it of items.slice(from)) {
    if (it.kind === "agent") replies++;
    else if (it.kind === "action") steps++;
    else if (it.kind === "turn-steps") steps += it.steps.length;
  }
  return { replies, steps };
};

export function Transcript({ items, live, verbose, footer, hidden, onShowEarlier, below, followNew = false }: { items: readonly ThreadItem[]; live: boolean; verbose: boolean; footer: ReactNode; hidden: number; onShowEarlier: () => void; below?: (item: ThreadItem) => ReactNode; followNew?: boolean }) {
  const scroller = useRef<HTMLDivElement>(null);
  const [following, setFollowing] = useState(true);
  const [leftAt, setLeftAt] = useState(0);

  const lastTop = useRef(0);

  // A new chat showing only its first-open lines follows what arrives next,
  // even when the reader scrolled.
  const [wasNew, setWasNew] = useState(followNew);
  if (wasNew !== followNew) {
    setWasNew(followNew);
    if (wasNew && !following) setFollowing(true);
  }

  // When a turn ends the layout settles for a moment (cards, receipts): the
  // first message in sight keeps its place meanwhile.
  const [wasLive, setWasLive] = useState(live);
  const [settleFrom, setSettleFrom] = useState(0);
  if (wasLive !== live) {
    setWasLive(live);
    if (wasLive && !live) setSettleFrom((n) => n + 1);
  }
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!settleFrom || !el || following) return;
    const box = el.getBoundingClientRect();
    const first = Array.from(el.querySelectorAll<HTMLElement>("[data-key]")).find((x) => x.getBoundingClientRect().bottom > box.top);
    if (!first) return;
    const offset = first.getBoundingClientRect().top - box.top;
    const until = performance.now() + SETTLE_MS;
    let frame = 0;
    const hold = () => {
      const now = first.getBoundingClientRect().top - el.getBoundingClientRect().top;
      if (Math.abs(now - offset) >= 1) el.scrollTop += now - offset;
      lastTop.current = el.scrollTop;
      if (performance.now() < until) frame = requestAnimationFrame(hold);
    };
    frame = requestAnimationFrame(hold);
    return () => cancelAnimationFrame(frame);
    // Only a turn's end starts the hold.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settleFrom]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && following) {
      el.scrollTop = el.scrollHeight;
      lastTop.current = el.scrollTop;
    }
  });

  const leave = () => {
    if (!following) return;
    setFollowing(false);
    setLeftAt(items.length);
  };

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === "TEXTAREA" || t.tagName === "INPUT" || t.isContentEditable)) return;
      if (t && insideInnerScroller(t, el)) return;
      if (e.key === "ArrowUp" || e.key === "PageUp" || e.key === "Home") leave();
    };
    el.addEventListener("keydown", onKey);
    return () => el.removeEventListener("keydown", onKey);
  });

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    const fromBottom = el.scrollHeight - el.clientHeight - el.scrollTop;
    if (el.scrollTop < lastTop.current - LEAVE_PX && fromBottom > LEAVE_PX) leave();
    else if (fromBottom <= FOLLOW_SLACK_PX && !following) setFollowing(true);
    lastTop.current = el.scrollTop;
  };

  const arrived = following ? { replies: 0, steps: 0 } : countArrived(items, leftAt);
  const jumpLabel =
    arrived.replies && arrived.steps
      ? T.repliesAndSteps(T.newReplies(arrived.replies), arrived.steps)
      : arrived.replies
        ? T.newReplies(arrived.replies)
        : arrived.steps
          ? T.newSteps(arrived.steps)
          : T.jumpToLatest;

  return (
    <div className="zb-transcript-wrap">
      <div
        ref={scroller}
        className="zb-transcript"
        role="log"
        aria-label={T.label}
        tabIndex={0}
        onScroll={onScroll}
        onWheel={(e) => {
          if (e.deltaY < 0) leave();
        }}
      >
        {items.length === 0 && <p className="zb-muted zb-empty-chat">{S.emptyChat}</p>}
        {hidden > 0 && (
          <button
            type="button"
            className="zb-button zb-earlier"
            onClick={() => {
              leave();
              onShowEarlier();
            }}
          >
            {S.showEarlier(Math.min(hidden, MESSAGES_SHOWN))}
          </button>
        )}
        {items.map((it) => (
          <Fragment key={it.key}>
            <Item item={it} live={live} verbose={verbose} />
            {below?.(it)}
          </Fragment>
        ))}
        {footer}
      </div>
      {!following && (
        <button
          type="button"
          className="zb-button zb-jump"
          onClick={() => {
            setFollowing(true);
            const el = scroller.current;
            if (el) el.scrollTop = el.scrollHeight;
          }}
        >
          {jumpLabel}
        </button>
      )}
    </div>
  );
}
