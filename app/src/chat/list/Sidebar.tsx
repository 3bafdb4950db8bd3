// The chat sidebar: every chat grouped by state (or by game), a filter,
// folding to a rail, row keys, and the peek that answers a waiting question
// or replies to a chat without opening it.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import { errorCode, errorText } from "../../ipc/errors";
import { storageJson, storageSet } from "../../shell/pageStorage";
import type { DirectorTurns } from "../../controller/turns";
import { chatIdOf } from "../../controller/turns";
import { RenameBox } from "./RenameBox";
import { setChatArchived, setChatPinned } from "../../controller/chatReads";
import { ZbMenu, ZbMenuItem } from "../../menus/Zb";
import { typedAnswers } from "../questions/ask";
import { chatListFailure, chatRows, deriveChatSidebar, peekContent, type ChatRow, type Peek, type RowInputs, type SidebarFilter } from "./chatRows";

const W = TEXT.director.chats;
export const SIDEBAR_PREFS_KEY = "zembrook.chat-sidebar.v1";
export const PEEK_HOVER_MS = 450;
export const RAIL_MAX = 10;
export const SIDEBAR_FOLD_BELOW_PX = 900;
const FILTERS: readonly SidebarFilter[] = ["all", "asking", "working", "review", "archived"];
const PEEK_LINES = 5;
// Titles in bold besides the current chat's.
const BOLD: readonly ChatRow["status"][] = ["unread", "failed", "asking"];

type Prefs = { filter: SidebarFilter; groupByGame: boolean; folded: boolean };

export function readSidebarPrefs(): Prefs {
  const v = storageJson(SIDEBAR_PREFS_KEY);
  const r = typeof v === "object" && v !== null ? (v as Record<string, unknown>) : {};
  return {
    filter: FILTERS.includes(r.filter as SidebarFilter) ? (r.filter as SidebarFilter) : "all",
    groupByGame: r.groupByGame === true,
    folded: r.folded === true,
  };
}

type PeekState = { sessionId: string; title: string; peek: Peek | null; live: string | null; failed: boolean };

export const SIDEBAR_CLOCK_MS = 1000;

export function Sidebar({ turns, inputs, now, onOpen, readChats }: {
  turns: DirectorTurns;
  inputs: Omit<RowInputs, "now">;
  now: number;
  onOpen: (sessionId: string, beside: boolean) => void;
  readChats: () => Promise<void>;
}) {
  const [prefs, setPrefs] = useState(readSidebarPrefs);
  const [narrow, setNarrow] = useState(() => window.innerWidth < SIDEBAR_FOLD_BELOW_PX);
  const [unfolded, setUnfolded] = useState(false);
  const [peek, setPeek] = useState<PeekState | null>(null);
  const [reply, setReply] = useState("");
  const hover = useRef<ReturnType<typeof setTimeout> | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const [renaming, setRenaming] = useState<{ sessionId: string; text: string } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [tick, setTick] = useState(0);

  useEffect(() => {
    const on = () => setNarrow(window.innerWidth < SIDEBAR_FOLD_BELOW_PX);
    window.addEventListener("resize", on);
    return () => {
      window.removeEventListener("resize", on);
      if (hover.current) clearTimeout(hover.current);
    };
  }, []);

  const save = (next: Prefs) => {
    setPrefs(next);
    storageSet(SIDEBAR_PREFS_KEY, JSON.stringify(next));
  };
  const folded = (prefs.folded || narrow) && !unfolded;
  const rows = chatRows({ ...inputs, now });
  const groups = deriveChatSidebar(rows, prefs);
  // Working rows show the turn's clock, ticking every second while any runs.
  const working = rows.some((r) => r.status === "working" && r.startedAt !== null);
  useEffect(() => {
    if (!working) return;
    const h = setInterval(() => setTick(Date.now()), SIDEBAR_CLOCK_MS);
    return () => clearInterval(h);
  }, [working]);
  const clockNow = Math.max(now, tick);
  const whenOf = (r: ChatRow) => (r.status === "working" && r.startedAt !== null ? TEXT.director.working.elapsed(clockNow - r.startedAt) : r.when);

  const act = (p: Promise<unknown>) => {
    setFailure(null);
    p.then(
      () => readChats(),
      (e: unknown) => setFailure(chatListFailure(errorCode(e), errorText(e))),
    ).catch(() => {});
  };
  const saveRename = () => {
    if (!renaming) return;
    const r = renaming;
    setRenaming(null);
    act(turns.renameChat(r.sessionId, r.text));
  };

  const openPeek = (r: ChatRow) => {
    setReply("");
    setPeek({ sessionId: r.sessionId, title: r.title, peek: null, live: null, failed: false });
    turns.chatPeek(r.sessionId).then(
      (p) => {
        setPeek((s) => (s?.sessionId === r.sessionId ? { ...s, peek: peekContent(p.messages, p.liveOperationId !== null), live: p.liveOperationId } : s));
      },
      () => setPeek((s) => (s?.sessionId === r.sessionId ? { ...s, failed: true } : s)),
    );
  };

  const answer = (text: string) => {
    if (!peek?.peek || peek.peek.kind !== "question" || !peek.live) return;
    const ask = peek.peek.ask;
    void turns.answerPeekedAsk(peek.live, typedAnswers(ask, text), ask.requestId).catch((e: unknown) => setReply(errorText(e)));
    setPeek(null);
  };
  const sendReply = () => {
    if (!peek || reply.trim() === "") return;
    void turns.send(peek.sessionId, reply.trim()).catch(() => {});
    setPeek(null);
  };

  const onKey = (e: React.KeyboardEvent, r: ChatRow) => {
    const buttons = [...(list.current?.querySelectorAll<HTMLButtonElement>(".zb-side-row") ?? [])];
    const at = buttons.indexOf(e.currentTarget as HTMLButtonElement);
    const go = (i: number) => buttons[Math.max(0, Math.min(buttons.length - 1, i))]?.focus();
    if (e.key === "ArrowDown") go(at + 1);
    else if (e.key === "ArrowUp") go(at - 1);
    else if (e.key === "Home") go(0);
    else if (e.key === "End") go(buttons.length - 1);
    else if (e.key === "F2") setRenaming({ sessionId: r.sessionId, text: r.title });
    else if (e.key === " ") {
      if (peek?.sessionId === r.sessionId) setPeek(null);
      else openPeek(r);
    } else if (e.key === "Escape" && peek) setPeek(null);
    else return;
    e.preventDefault();
  };

  if (folded) {
    const rail = rows.filter((r) => (!r.archived || r.current) && (r.status !== "idle" || r.current)).slice(0, RAIL_MAX);
    return (
      <nav className="zb-sidebar zb-rail" aria-label={W.sidebar}>
        <button type="button" className="zb-icon-button" aria-label={W.unfold} title={W.unfold} onClick={() => (narrow ? setUnfolded(true) : save({ ...prefs, folded: false }))}>
          ☰
        </button>
        {rail.map((r) => (
          <button key={r.sessionId} type="button" className={`zb-rail-dot zb-status-${r.status}`} aria-label={`${r.title} · ${r.headline}`} aria-current={r.current ? "page" : undefined} title={r.title} onClick={(e) => onOpen(r.sessionId, e.ctrlKey || e.metaKey)} />
        ))}
      </nav>
    );
  }

  return (
    <nav className="zb-sidebar" aria-label={W.sidebar}>
      <div className="zb-row">
        <select className="zb-input zb-small" aria-label={W.filter} value={prefs.filter} onChange={(e) => save({ ...prefs, filter: e.target.value as SidebarFilter })}>
          {FILTERS.map((f) => (
            <option key={f} value={f}>
              {W.filters[f]}
            </option>
          ))}
        </select>
        <label className="zb-muted zb-side-check">
          <input type="checkbox" checked={prefs.groupByGame} onChange={(e) => save({ ...prefs, groupByGame: e.target.checked })} />
          {W.groupByGame}
        </label>
        <span className="zb-grow" />
        <button
          type="button"
          className="zb-icon-button"
          aria-label={W.fold}
          title={W.fold}
          onClick={() => {
            setUnfolded(false);
            save({ ...prefs, folded: true });
          }}
        >
          ‹
        </button>
      </div>
      {failure && (
        <p className="zb-danger-text" role="alert">
          {failure}
        </p>
      )}
      <div ref={list} className="zb-side-groups">
        {groups.map((g) => (
          <section key={g.key} aria-label={g.name}>
            <h2 className="zb-side-head">{g.name}</h2>
            {g.rows.map((r) => (
              <div key={r.sessionId} className="zb-side-item">
                {renaming?.sessionId === r.sessionId ? (
                  <RenameBox className="zb-input zb-side-rename" title={r.title} text={renaming.text} onText={(text) => setRenaming({ ...renaming, text })} onSave={saveRename} onCancel={() => setRenaming(null)} />
                ) : (
                <div className="zb-side-line">
                <button
                  type="button"
                  className={`zb-side-row${r.current ? " zb-side-current" : ""}${r.current || BOLD.includes(r.status) ? " zb-side-bold" : ""}`}
                  aria-current={r.current ? "page" : undefined}
                  aria-expanded={peek?.sessionId === r.sessionId}
                  onClick={(e) => onOpen(r.sessionId, e.ctrlKey || e.metaKey)}
                  onKeyDown={(e) => onKey(e, r)}
                  onMouseEnter={() => {
                    if (hover.current) clearTimeout(hover.current);
                    hover.current = setTimeout(() => openPeek(r), PEEK_HOVER_MS);
                  }}
                  onMouseLeave={() => {
                    if (hover.current) clearTimeout(hover.current);
                  }}
                >
                  <span className={`zb-dot zb-status-${r.status}`} aria-hidden="true" />
                  <span className="zb-side-text">
                    <span className="zb-side-title">{r.title}</span>
                    <span className="zb-muted">{r.headline}</span>
                  </span>
                  <span className={`zb-muted zb-side-when${r.status === "working" && r.startedAt !== null ? " zb-clock" : ""}`}>{whenOf(r)}</span>
                </button>
                <button type="button" className="zb-button zb-small zb-side-archive" aria-label={`${r.archived ? W.unarchive : W.archive}: ${r.title}`} onClick={() => act(setChatArchived(turns.sync, chatIdOf(r.sessionId), !r.archived))}>
                  {r.archived ? W.unarchive : W.archive}
                </button>
                <ZbMenu
                  label={W.rowActions(r.title)}
                  trigger={
                    <button type="button" className="zb-icon-button zb-side-more" aria-label={W.rowActions(r.title)} title={W.rowActions(r.title)}>
                      ⋯
                    </button>
                  }
                >
                  <ZbMenuItem onSelect={() => onOpen(r.sessionId, false)}>{W.open}</ZbMenuItem>
                  <ZbMenuItem onSelect={() => act(setChatPinned(turns.sync, chatIdOf(r.sessionId), r.pinnedAt === null))}>{r.pinnedAt === null ? W.pin : W.unpin}</ZbMenuItem>
                  <ZbMenuItem onSelect={() => setRenaming({ sessionId: r.sessionId, text: r.title })}>{W.rename}</ZbMenuItem>
                  {!r.current && (
                    <ZbMenuItem onSelect={() => turns.setChatUnread(r.sessionId, r.status !== "unread")}>{r.status === "unread" ? W.markRead : W.markUnread}</ZbMenuItem>
                  )}
                  <ZbMenuItem onSelect={() => act(setChatArchived(turns.sync, chatIdOf(r.sessionId), !r.archived))}>{r.archived ? W.unarchive : W.archive}</ZbMenuItem>
                </ZbMenu>
                </div>
                )}
                {peek?.sessionId === r.sessionId && (
                  <div className="zb-peek" role="dialog" aria-label={W.peekOf(r.title)} onKeyDown={(e) => e.key === "Escape" && setPeek(null)}>
                    {peek.failed && <p className="zb-muted">{W.peek.failed}</p>}
                    {peek.peek?.kind === "question" && (
                      <>
                        <p className="zb-question-text">{peek.peek.ask.questions[0].question}</p>
                        <div className="zb-row">
                          {peek.peek.ask.questions[0].options.map((o) => (
                            <button key={o.label} type="button" className="zb-button zb-small" onClick={() => answer(o.label)}>
                              {o.label}
                            </button>
                          ))}
                        </div>
                      </>
                    )}
                    {peek.peek?.kind === "reply" && <p className="zb-peek-reply">{peek.peek.text === null ? W.peek.nothing : peek.peek.text.split("\n").slice(0, PEEK_LINES).join("\n")}</p>}
                    {peek.peek && (
                      <div className="zb-row">
                        <input
                          className="zb-input zb-grow"
                          aria-label={peek.peek.kind === "question" ? W.peek.own : W.peek.reply(r.title)}
                          placeholder={peek.peek.kind === "question" ? W.peek.own : W.peek.reply(r.title)}
                          value={reply}
                          onChange={(e) => setReply(e.target.value)}
                          onKeyDown={(e) => {
                            if (e.key !== "Enter" || reply.trim() === "") return;
                            e.preventDefault();
                            if (peek.peek?.kind === "question") answer(reply.trim());
                            else sendReply();
                          }}
                        />
                        <button
                          type="button"
                          className="zb-button zb-small"
                          aria-disabled={reply.trim() === ""}
                          title={reply.trim() === "" ? W.peek.writeFirst : undefined}
                          onClick={() => (peek.peek?.kind === "question" ? reply.trim() && answer(reply.trim()) : sendReply())}
                        >
                          {W.peek.send}
                        </button>
                      </div>
                    )}
                  </div>
                )}
              </div>
            ))}
          </section>
        ))}
      </div>
    </nav>
  );
}
