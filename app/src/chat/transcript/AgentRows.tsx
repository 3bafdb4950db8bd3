// Helper agents in the transcript: the agent row, the agent pane that
// opens from it, and the background tasks bar above the composer.
import { createContext, useContext, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { TEXT } from "../../text/text";
import { StepRow } from "./Transcript";
import { DesktopLocalMarkdown } from "../../markdown/DesktopLocalMarkdown";
import { agentDescendants, type SubagentItem } from "../steps/steps";
import { agentMarks, agentRole, agentState, agentStatusLine, agentTime, FOLDED_STEPS, paneEntries, tasksSummary, type Task } from "./agents";
import { NO_MARKS, type AgentMarks } from "../../ipc/contracts/liveTurn";
import { ZbMenu, ZbMenuItem } from "../../menus/Zb";
import { TRANSCRIPT_VIEWS, TranscriptViewContext, type TranscriptView } from "./views";
import { plainMarkdown } from "./working";
import type { PhaseLogItem, ThoughtItem } from "./threadItems";

const A = TEXT.liveTurn.agents;
const P = TEXT.liveTurn.pane;
const B = TEXT.liveTurn.tasks;

// What every agent row of one chat shares.
export type AgentsView = {
  live: boolean;
  now: number;
  marks: AgentMarks;
  // Agents whose Stop was asked and that still read as running.
  stopping: ReadonlySet<string>;
  open: (callId: string) => void;
};
export const AgentsContext = createContext<AgentsView>({ live: false, now: 0, marks: NO_MARKS, stopping: new Set(), open: () => {} });

function Marks({ group, running }: { group: SubagentItem; running: boolean }) {
  const { marks } = useContext(AgentsContext);
  const list = agentMarks(group, marks, running);
  if (!list.length) return null;
  return (
    <p className="zb-agent-marks">
      {list.map((m) => (
        <span key={m.kind} className={`zb-badge zb-mark-${m.kind}`} title={m.tip}>
          {m.text}
        </span>
      ))}
    </p>
  );
}

export function AgentRow({ group }: { group: SubagentItem }) {
  const view = useContext(AgentsContext);
  const [unfolded, setUnfolded] = useState(false);
  const facts = group.agent.agent;
  const role = agentRole(facts);
  const state = agentState(group);
  const running = view.live && (state === "running" || state === "waiting");
  const descendants = agentDescendants(group);
  // The verbose view shows every step.
  const verbose = useContext(TranscriptViewContext) === "verbose";
  const earlier = unfolded || verbose ? 0 : Math.max(0, group.steps.length - FOLDED_STEPS);
  const time = agentTime(group, view.now, view.live);
  return (
    <div className={`zb-agent-row zb-agent-${state}`} data-call={group.agent.callId}>
      <div className="zb-row">
        <button type="button" className="zb-agent-open" aria-label={A.open(role)} onClick={() => view.open(group.agent.callId)}>
          <strong>{role}</strong>
        </button>
        {facts?.task && <span className="zb-agent-task">{facts.task}</span>}
        {facts?.model && <span className="zb-badge">{facts.model}</span>}
        {descendants > 0 && <span className="zb-badge">{A.moreBelow(descendants)}</span>}
        {time && <span className="zb-muted zb-clock">{time}</span>}
      </div>
      <p className="zb-muted zb-agent-status">{agentStatusLine(group, { live: view.live, stopping: view.stopping.has(group.agent.callId) })}</p>
      <Marks group={group} running={running} />
      {earlier > 0 && (
        <button type="button" className="zb-button zb-ghost zb-small" onClick={() => setUnfolded(true)}>
          {A.earlier(earlier)}
        </button>
      )}
      {group.steps.length > 0 && (
        <ul className="zb-step-list">
          {group.steps.slice(earlier).map((s) => (
            <StepRow key={s.key} step={s} />
          ))}
        </ul>
      )}
    </div>
  );
}

// Keys move the pane's edge by this much; its width stays within these.
const PANE_STEP_PX = 24;
const PANE_MIN_PX = 260;
const PANE_MAX_SHARE = 0.7;
const PANE_DEFAULT_PX = 380;

export function AgentPane({
  group,
  ancestors,
  chatTitle,
  onClose,
  onStop,
  onSend,
  onContinue,
  failure,
}: {
  group: SubagentItem;
  ancestors: string[];
  chatTitle: string;
  onClose: () => void;
  onStop: () => void;
  onSend: (text: string) => Promise<unknown>;
  onContinue: (draft: string) => void;
  failure: string | null;
}) {
  const view = useContext(AgentsContext);
  const [text, setText] = useState("");
  const [sendFailure, setSendFailure] = useState<string | null>(null);
  const [width, setWidth] = useState(PANE_DEFAULT_PX);
  const ref = useRef<HTMLElement>(null);
  const back = useRef<HTMLButtonElement>(null);
  // The pane takes the focus when it opens, so Esc goes back at once.
  useEffect(() => back.current?.focus(), []);
  const role = agentRole(group.agent.agent);
  const state = agentState(group);
  const active = state === "running" || state === "waiting";
  const stopping = view.stopping.has(group.agent.callId);
  const entries = paneEntries(group);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) {
        e.preventDefault();
        onClose();
      }
    };
    const el = ref.current;
    el?.addEventListener("keydown", onKey);
    return () => el?.removeEventListener("keydown", onKey);
  }, [onClose]);

  // The widest the pane may be, followed as the row resizes.
  const [maxWidth, setMaxWidth] = useState(PANE_DEFAULT_PX * 2);
  useEffect(() => {
    const row = ref.current?.parentElement;
    if (!row || typeof ResizeObserver === "undefined") return;
    const o = new ResizeObserver(() => setMaxWidth(Math.max(PANE_MIN_PX, Math.round(row.clientWidth * PANE_MAX_SHARE))));
    o.observe(row);
    return () => o.disconnect();
  }, []);
  const clamp = (w: number) => Math.round(Math.min(Math.max(PANE_MIN_PX, w), maxWidth));
  const onEdgeKey = (e: ReactKeyboardEvent) => {
    if (e.key === "ArrowLeft") setWidth((w) => clamp(w + PANE_STEP_PX));
    else if (e.key === "ArrowRight") setWidth((w) => clamp(w - PANE_STEP_PX));
    else return;
    e.preventDefault();
  };
  const send = () => {
    const t = text.trim();
    if (!t) return;
    setText("");
    setSendFailure(null);
    onSend(t).catch((e: unknown) => {
      setText((now) => (now === "" ? t : now));
      setSendFailure(e instanceof Error ? e.message : String(e));
    });
  };

  return (
    <>
      <div
        className="zb-divider zb-agent-edge"
        role="separator"
        aria-orientation="vertical"
        aria-label={P.resize}
        aria-valuemin={PANE_MIN_PX}
        aria-valuemax={maxWidth}
        aria-valuenow={Math.min(width, maxWidth)}
        tabIndex={0}
        onKeyDown={onEdgeKey}
        onPointerDown={(e) => {
          e.currentTarget.setPointerCapture(e.pointerId);
          e.preventDefault();
        }}
        onPointerMove={(e) => {
          if (!e.currentTarget.hasPointerCapture(e.pointerId)) return;
          const right = ref.current?.getBoundingClientRect().right ?? 0;
          setWidth(clamp(right - e.clientX));
        }}
      />
      <aside ref={ref} className="zb-agent-pane" aria-label={P.label(role)} style={{ width: Math.min(width, maxWidth) }}>
        <header className="zb-agent-pane-head">
          <button ref={back} type="button" className="zb-button zb-ghost zb-small" onClick={onClose}>
            {P.back}
          </button>
          <p className="zb-muted zb-crumbs">{[chatTitle, ...ancestors, role].join(P.crumbs)}</p>
          <div className="zb-row">
            <h2>{role}</h2>
            {group.agent.agent?.model && <span className="zb-badge">{group.agent.agent.model}</span>}
            {active && view.live && (
              <button type="button" className="zb-button zb-small" disabled={stopping} onClick={onStop}>
                {P.stop}
              </button>
            )}
          </div>
          {group.agent.agent?.task && <p className="zb-agent-task">{group.agent.agent.task}</p>}
          <p className="zb-muted zb-agent-status">{agentStatusLine(group, { live: view.live, stopping })}</p>
          {failure && (
            <p className="zb-notice" role="alert">
              {failure}
            </p>
          )}
        </header>
        <div className="zb-agent-pane-body" role="log" aria-label={P.label(role)} tabIndex={0}>
          {entries.length === 0 && <p className="zb-muted">{P.noSteps}</p>}
          {entries.map((e) => {
            switch (e.kind) {
              case "sent":
                return (
                  <div key={e.key} className="zb-user">
                    <p className="zb-user-text">{e.text}</p>
                    <p className="zb-muted zb-small-text">{e.state === "sending" ? P.sending : e.state === "sent" ? P.sent : P.notDelivered(e.output ?? "")}</p>
                  </div>
                );
              case "text":
                return (
                  <div key={e.key} className="zb-agent">
                    <DesktopLocalMarkdown markdown={e.text} />
                  </div>
                );
              case "step":
                return (
                  <ul key={e.key} className="zb-step-list zb-single">
                    <StepRow step={e.step} />
                  </ul>
                );
              case "agent":
                return <AgentRow key={e.key} group={e.group} />;
            }
          })}
          {group.agent.agent?.report && state === "done" && (
            <div className="zb-agent">
              <DesktopLocalMarkdown markdown={group.agent.agent.report} />
            </div>
          )}
        </div>
        <footer className="zb-agent-pane-foot">
          {state === "stopped" ? (
            <p className="zb-muted">{P.stoppedAgent}</p>
          ) : view.live ? (
            <>
              <div className="zb-row">
                <input
                  className="zb-input"
                  aria-label={P.messageBox(role)}
                  placeholder={P.messageBox(role)}
                  value={text}
                  onChange={(e) => setText(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
                      e.preventDefault();
                      send();
                    }
                  }}
                />
                <button type="button" className="zb-button zb-primary" disabled={text.trim() === ""} title={text.trim() === "" ? P.writeFirst : undefined} onClick={send}>
                  {P.send}
                </button>
              </div>
              <p className="zb-muted zb-small-text">{sendFailure ?? P.goesHere}</p>
            </>
          ) : (
            <>
              <p className="zb-muted">{P.ended(role)}</p>
              <button type="button" className="zb-button" onClick={() => onContinue(P.draft(role))}>
                {P.continueInChat}
              </button>
            </>
          )}
        </footer>
      </aside>
    </>
  );
}

export function TasksBar({ tasks, onOpen, onStop, onDismiss, live }: { tasks: readonly Task[]; onOpen: (callId: string) => void; onStop: (callId: string) => void; onDismiss: (callId: string) => void; live: boolean }) {
  const [open, setOpen] = useState(false);
  const { stopping } = useContext(AgentsContext);
  if (!tasks.length && !open) return null;
  const s = tasksSummary(tasks);
  return (
    <div className="zb-tasks">
      <button type="button" className="zb-tasks-bar" aria-expanded={open} onClick={() => setOpen(!open)}>
        <strong>{s.head}</strong>
        {s.waiting && <span className="zb-badge zb-mark-waiting">{s.waiting}</span>}
        {s.names.map((n, i) => (
          <span key={i} className="zb-muted">
            {n}
          </span>
        ))}
      </button>
      {open && (
        <div className="zb-tasks-list" role="group" aria-label={B.label}>
          {tasks.length === 0 ? (
            <p className="zb-muted">{B.none}</p>
          ) : (
            <ul>
              {tasks.map((t) => {
                const active = t.state === "running" || t.state === "waiting";
                return (
                  <li key={t.callId} className="zb-row">
                    <button type="button" className="zb-button zb-ghost zb-small" onClick={() => onOpen(t.callId)}>
                      {t.role}
                    </button>
                    <span className="zb-muted">{agentStatusLine(t.group, { live, stopping: stopping.has(t.callId) })}</span>
                    {active && live && (
                      <button type="button" className="zb-button zb-small" disabled={stopping.has(t.callId)} onClick={() => onStop(t.callId)}>
                        {B.stop}
                      </button>
                    )}
                    {!active && (
                      <button type="button" className="zb-button zb-small" onClick={() => onDismiss(t.callId)}>
                        {B.dismiss}
                      </button>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

// The transcript view's menu in the chat's head; "Thinking" only where the
// model shows its reasoning.
export function ViewMenu({ view, showsReasoning, onPick }: { view: TranscriptView; showsReasoning: boolean; onPick: (v: TranscriptView) => void }) {
  const V = TEXT.liveTurn.views;
  return (
    <ZbMenu
      label={V.menuFor(V.names[view])}
      trigger={
        <button type="button" className="zb-button zb-ghost zb-small" title={V.menu}>
          {V.names[view]}
        </button>
      }
    >
      {TRANSCRIPT_VIEWS.filter((v) => v !== "thinking" || showsReasoning).map((v) => (
        <ZbMenuItem key={v} onSelect={() => onPick(v)} detail={v === view ? V.current : null}>
          {V.names[v]}
        </ZbMenuItem>
      ))}
    </ZbMenu>
  );
}

// A finished turn's reasoning over its first steps or reply: folded but in
// the "thinking" view.
export function Thought({ item }: { item: ThoughtItem }) {
  const view = useContext(TranscriptViewContext);
  return (
    <details className="zb-thought" open={view === "thinking" || undefined}>
      <summary className="zb-muted">{TEXT.liveTurn.working.thoughtFor(item.ms)}</summary>
      <p className="zb-thinking zb-muted">{plainMarkdown(item.text)}</p>
    </details>
  );
}

// World generation's phases, one row each, with the time they span.
export function PhaseLog({ item }: { item: PhaseLogItem }) {
  const span = item.to - item.from;
  return (
    <div className="zb-phase-log" role="status">
      <ul>
        {item.rows.map((r) => (
          <li key={r.phase}>{r.text}</li>
        ))}
      </ul>
      {span > 0 && <p className="zb-muted zb-clock">{TEXT.liveTurn.working.span(span)}</p>}
    </div>
  );
}
