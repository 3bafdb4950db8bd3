// The chat screen's frame: the sidebar, the main chat and, when asked, a
// second chat beside it. Side by side the divider sets the main pane's
// share (dragged, or Arrow Left/Right); in a narrow space the two panes
// become tabs. The beside chat lives in the controller's state, so a turn
// ending there counts as on screen. The chat list ("Chats") and "Split"
// are drawn into the title bar's slot for them.
import { createPortal } from "react-dom";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { TEXT } from "../../text/text";
import type { ControllerState, DesktopLocalController } from "../../shell/controller";
import { chatIdOf } from "../../controller/turns";
import { DesktopLocalConversation } from "../ChatScreen";
import { Sidebar } from "../list/Sidebar";
import { ChatList } from "../list/ChatList";
import { TitleLabel } from "../../shell/TitleLabel";
import { chatRows, gameOf } from "../list/chatRows";
import { useQueueDrain } from "../composer/drain";
import { besideChoices, dividerKey, dragPercent, paneKey, splitLayout, startPercent } from "./layout";

const W = TEXT.splitView;
type Pane = 1 | 2;

// The width of the row the panes share, followed as the window resizes.
function useWidth(ref: React.RefObject<HTMLDivElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.getBoundingClientRect().width);
    const watch = new ResizeObserver(() => setWidth(el.getBoundingClientRect().width));
    watch.observe(el);
    return () => watch.disconnect();
  }, [ref]);
  return width;
}

export function ChatSplit({ controller, state, sessionId, onOpenChat, titleSlot }: { controller: DesktopLocalController; state: ControllerState; sessionId: string; onOpenChat: (sessionId: string) => void; titleSlot: HTMLElement | null }) {
  const turns = controller.turns;
  const c = state.conversation;
  useQueueDrain(controller);
  // The split view belongs to the app window; the dock and a browser tab
  // show one chat.
  const canSplit = state.hostMode === "app-window";
  const wanted = c.besideSessionId;
  const beside = canSplit && wanted !== null && wanted !== sessionId && state.chats.some((x) => x.id === chatIdOf(wanted)) ? wanted : null;
  const [picking, setPicking] = useState(false);
  const open = beside !== null || (picking && canSplit);
  // The main pane's share; null is the start width. Kept while the window
  // shows chats, not stored.
  const [percent, setPercent] = useState<number | null>(null);
  const [tab, setTab] = useState<Pane>(1);
  const [focusWant, setFocusWant] = useState<{ pane: Pane; n: number } | null>(null);
  const row = useRef<HTMLDivElement>(null);
  const pane1 = useRef<HTMLDivElement>(null);
  const pane2 = useRef<HTMLDivElement>(null);
  const width = useWidth(row);
  const layout = open ? splitLayout(width, "chat", percent) : null;
  const tabs = layout?.mode === "tabs";
  const shownPercent = layout?.mode === "side" ? layout.percent : startPercent("chat");

  const [now, setNow] = useState(() => Date.now());
  const working = c.sendingSessionIds.length > 0;
  useEffect(() => {
    if (!working) return;
    const h = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(h);
  }, [working]);

  const focusPane = (pane: Pane) => {
    setTab(pane);
    setFocusWant((f) => ({ pane, n: (f?.n ?? 0) + 1 }));
  };
  // Focus moves once the pane is drawn (a tab may have to show first).
  useEffect(() => {
    if (!focusWant) return;
    const el = (focusWant.pane === 1 ? pane1 : pane2).current;
    const target = ["textarea", ".zb-pick-row", ".zb-pick-close"].map((q) => el?.querySelector<HTMLElement>(q)).find(Boolean);
    target?.focus();
  }, [focusWant]);

  const showBeside = (s: string) => {
    if (!canSplit) return onOpenChat(s);
    if (s === sessionId) return;
    setPicking(false);
    void turns.showBeside(s).catch(() => {});
    focusPane(2);
  };
  const closeBeside = () => {
    setPicking(false);
    void turns.showBeside(null);
    focusPane(1);
  };
  const makeMain = () => {
    if (!beside) return;
    const was = sessionId;
    onOpenChat(beside);
    void turns.showBeside(was).catch(() => {});
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = paneKey(e);
      // Not past a modal dialog, which keeps the focus.
      if (!k || !canSplit || (k !== "focus_main" && !open) || document.querySelector(".zb-dialog")) return;
      e.preventDefault();
      if (k === "close_beside") closeBeside();
      else focusPane(k === "focus_main" ? 1 : 2);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const rowInputs = { chats: state.chats, conversation: c, pinnedAt: state.chatPinnedAt, archivedAt: state.chatArchivedAt, current: sessionId };
  const titleOf = (s: string | null) => (s ? (chatRows({ ...rowInputs, now }).find((r) => r.sessionId === s)?.title ?? "") : W.pickChat);

  const drag = (e: ReactPointerEvent<HTMLDivElement>) => {
    const box = row.current?.getBoundingClientRect();
    if (box) setPercent(dragPercent(e.clientX, box.left, box.width, "chat"));
  };
  const onDividerKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const next = dividerKey(e.key, shownPercent, "chat", width);
    if (next === null) return;
    e.preventDefault();
    setPercent(next);
  };
  const onTabKey = (e: ReactKeyboardEvent<HTMLButtonElement>) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const next: Pane = tab === 1 ? 2 : 1;
    setTab(next);
    document.getElementById(`zb-split-tab-${next}`)?.focus();
  };

  const besideRow = beside ? chatRows({ ...rowInputs, now }).find((r) => r.sessionId === beside) : undefined;
  const besideHead: ReactNode = (
    <div className="zb-pane-tools">
      {besideRow && <span className={`zb-pane-dot zb-status-${besideRow.status}`} aria-hidden />}
      {besideRow && <span className="zb-muted zb-pane-game">{gameOf(besideRow.folderPath)}</span>}
      {beside && (
        <button type="button" className="zb-button zb-small" onClick={makeMain}>
          {W.makeMain}
        </button>
      )}
      <button type="button" className="zb-button zb-small zb-pick-close" aria-keyshortcuts="Control+Backslash" onClick={closeBeside}>
        {W.close}
      </button>
    </div>
  );
  const choices = open && !beside ? besideChoices({ ...rowInputs, now }, sessionId) : [];
  const panel = (pane: Pane) =>
    tabs ? { role: "tabpanel", id: `zb-split-pane-${pane}`, "aria-labelledby": `zb-split-tab-${pane}`, hidden: tab !== pane } : { id: `zb-split-pane-${pane}` };

  const mainChat = state.chats.find((x) => x.id === chatIdOf(sessionId));
  const titleControls = (
    <>
      <ChatList
        turns={turns}
        inputs={rowInputs}
        current={sessionId}
        folderPath={mainChat?.folderPath ?? null}
        readChats={() => controller.readChats()}
        onOpen={(s, b) => (b ? showBeside(s) : onOpenChat(s))}
      />
      {canSplit && !open && (
        <button
          type="button"
          className="zb-button zb-ghost"
          title={W.split}
          onClick={() => {
            setPicking(true);
            focusPane(2);
          }}
        >
          <TitleLabel glyph="◫" text={W.split} />
        </button>
      )}
    </>
  );

  return (
    <div className="zb-chat-layout">
      {titleSlot && createPortal(titleControls, titleSlot)}
      <Sidebar turns={turns} inputs={rowInputs} now={now} onOpen={(s, b) => (b ? showBeside(s) : onOpenChat(s))} readChats={() => controller.readChats()} />
      <div className="zb-split">
        {tabs && (
          <div className="zb-split-tabs" role="tablist" aria-label={W.tabs}>
            {([1, 2] as const).map((n) => (
              <button
                key={n}
                type="button"
                role="tab"
                id={`zb-split-tab-${n}`}
                aria-selected={tab === n}
                aria-controls={`zb-split-pane-${n}`}
                tabIndex={tab === n ? 0 : -1}
                onClick={() => setTab(n)}
                onKeyDown={onTabKey}
              >
                {W.tab(n, titleOf(n === 1 ? sessionId : beside))}
              </button>
            ))}
          </div>
        )}
        <div ref={row} className={`zb-split-row${open ? " zb-split-open" : ""}`}>
          <div ref={pane1} className="zb-pane" data-pane="1" style={open && !tabs ? { flex: `0 0 ${shownPercent}%` } : undefined} {...panel(1)}>
            <DesktopLocalConversation
              key={sessionId}
              controller={controller}
              state={state}
              sessionId={sessionId}
              onOpenChat={onOpenChat}
            />
          </div>
          {open && !tabs && (
            <div
              className="zb-divider"
              role="separator"
              aria-orientation="vertical"
              aria-label={W.resize}
              aria-controls="zb-split-pane-1"
              aria-valuemin={30}
              aria-valuemax={70}
              aria-valuenow={Math.round(shownPercent)}
              tabIndex={0}
              onKeyDown={onDividerKey}
              onDoubleClick={() => setPercent(null)}
              onPointerDown={(e) => {
                e.currentTarget.setPointerCapture(e.pointerId);
                e.preventDefault();
              }}
              onPointerMove={(e) => {
                if (e.currentTarget.hasPointerCapture(e.pointerId)) drag(e);
              }}
            />
          )}
          {open && (
            <div ref={pane2} className="zb-pane" data-pane="2" {...panel(2)}>
              {beside ? (
                <DesktopLocalConversation key={beside} controller={controller} state={state} sessionId={beside} onOpenChat={showBeside} head={besideHead} />
              ) : (
                <section className="zb-chat zb-pick" aria-label={W.pickChat}>
                  <header className="zb-chat-head">
                    <h1>{W.pickChat}</h1>
                    {besideHead}
                  </header>
                  <p className="zb-muted">{W.pickHint}</p>
                  {choices.length === 0 ? (
                    <p>{W.noOtherChats}</p>
                  ) : (
                    <ul className="zb-pick-list">
                      {choices.map((r) => (
                        <li key={r.sessionId}>
                          <button type="button" className="zb-pick-row" onClick={() => showBeside(r.sessionId)}>
                            <span className={`zb-pane-dot zb-status-${r.status}`} aria-hidden />
                            <span className="zb-chat-title">{r.title}</span>
                            <span className="zb-muted">{[r.headline, r.when].filter(Boolean).join(" · ")}</span>
                          </button>
                        </li>
                      ))}
                    </ul>
                  )}
                </section>
              )}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
