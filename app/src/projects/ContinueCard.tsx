// Home's continue card: the game's last screenshot, its name and status,
// the last chat's outcome and reply, playtest news, the next-session ask or
// plan, where the game stands, and the card's buttons. "Publishing tools"
// opens a screen this page does not have yet and is left out until it does.
import { useEffect, useState, type ReactNode } from "react";
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { chatIdOf } from "../shell/controller";
import type { LocalSync } from "../ipc/localSync";
import { readGameBrief, readProjectThumbnail } from "../ipc/contracts/home";
import { readTurnChanges } from "../ipc/contracts/turnFiles";
import { readPeek } from "../chat/list/chatRows";
import { appendToDraft, readDraft, writeDraft } from "../shell/chatStorage";
import { fixProject, locateProjectFolder } from "./projectDoors";
import { ageLine, isAlarming, isPlayable, statusLine, type CardStatus, type LauncherProject } from "./launcher";
import { briefTitle, chatOutcome, lastReplyOf, outcomeText, playingLine, type PlaytestNews } from "./continueCard";
import { homeAskDue, localDay, loadPlan, offerKey, planLabel, takeTodaysPlan, type Invoke, type Report } from "./nextSession";
import { DesktopLocalNextSession, useNextSessionPart } from "./NextSession";
import { DesktopLocalGamePath } from "./GamePath";
import { PlaytestBadge } from "./PlaytestBadge";

const H = TEXT.home;
const C = TEXT.homeCard;

type ChatFacts = { chatId: string; files: number | null; failed: boolean; reply: { who: "you" | "zembrook"; text: string } | null };

// One read of the last chat's turn summary and newest messages; each half
// that fails is simply not shown.
function useChatFacts(sync: LocalSync, chatId: string | null, updatedAt: string | null): ChatFacts | null {
  const [facts, setFacts] = useState<ChatFacts | null>(null);
  useEffect(() => {
    if (!chatId) return;
    let live = true;
    const changes = sync.invoke("chat_turn_changes", { chatId }).then(readTurnChanges, () => null);
    const peek = sync.invoke("chat_peek", { chatId }).then(readPeek, () => null);
    void Promise.all([changes, peek]).then(([c, p]) => {
      if (!live) return;
      setFacts({ chatId, files: c?.turns.at(-1)?.files ?? null, failed: c?.lastEnded === "failed", reply: p ? lastReplyOf(p.messages) : null });
    });
    return () => {
      live = false;
    };
  }, [sync, chatId, updatedAt]);
  return facts && facts.chatId === chatId ? facts : null;
}

// A command read once per folder; a refusal or a wrong answer reads as none.
function useFolderRead(sync: LocalSync, command: "read_project_thumbnail" | "read_folder_game_brief", folderPath: string, read: (v: unknown) => string | null): string | null {
  const [value, setValue] = useState<{ folder: string; value: string | null } | null>(null);
  useEffect(() => {
    let live = true;
    sync.invoke(command, { folderPath }).then(
      (v) => live && setValue({ folder: folderPath, value: read(v) }),
      () => live && setValue({ folder: folderPath, value: null }),
    ).catch(() => live && setValue({ folder: folderPath, value: null }));
    return () => {
      live = false;
    };
  }, [sync, command, folderPath, read]);
  return value?.folder === folderPath ? value.value : null;
}

const homeAsksShown = new Set<string>();

export function ContinueCard({
  project,
  status,
  state,
  controller,
  sync,
  now,
  home,
  news,
  menu,
  onOpen,
  onPlay,
}: {
  project: LauncherProject;
  status: CardStatus;
  state: ControllerState;
  controller: DesktopLocalController;
  sync: LocalSync;
  now: number;
  home: string | null;
  news: PlaytestNews | null;
  menu?: ReactNode;
  onOpen: (p: LauncherProject) => void;
  onPlay: (p: LauncherProject) => void;
}) {
  const sessionId = project.openSessionId;
  const chatId = sessionId ? chatIdOf(sessionId) : null;
  const chat = chatId ? (state.chats.find((c) => c.id === chatId) ?? null) : null;
  const facts = useChatFacts(sync, chatId, chat?.updatedAt ?? null);
  const shot = useFolderRead(sync, "read_project_thumbnail", project.folderPath, readProjectThumbnail);
  const brief = useFolderRead(sync, "read_folder_game_brief", project.folderPath, readGameBrief);
  const invoke: Invoke = (command, args) => sync.invoke(command, args as never);
  const report: Report = (eventName, metadata) => void controller.reportEvent(eventName, metadata);
  const key = offerKey(project.folderPath, chatId ?? project.id);
  const offer = chatId ? homeAskDue(key, chatId, now) : null;
  // A plan made here stays shown with its reminder line, Change and Cancel.
  // Each answer draws the card again: what it stored decides what shows.
  const [answered, setAnswered] = useState({ count: 0, planned: false });
  const plannedHere = answered.planned;
  const part = useNextSessionPart({ chatId: chatId ?? project.id, offerKey: key, game: project.name, step: offer?.step ?? null, invoke, report }, now, (answer) =>
    setAnswered((a) => ({ count: a.count + 1, planned: answer === "planned" })),
  );
  const plan = chatId ? loadPlan(chatId, now) : null;
  const asking = offer !== null && part.plan === null;
  const answering = asking || (plannedHere && part.plan !== null) || part.busy;
  useEffect(() => {
    if (!asking || homeAsksShown.has(`${key}\n${localDay(now)}`)) return;
    homeAsksShown.add(`${key}\n${localDay(now)}`);
    report("desktop.next_session_ask_shown", { arm: "shown", surface: "home" });
    // Reported once per game and day on this page.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [asking, key]);

  const conv = state.conversation;
  const running = sessionId && (conv.sendingSessionIds.includes(sessionId) || sessionId in conv.liveElsewhere) ? (conv.turnStartedAt[sessionId] ?? conv.liveElsewhere[sessionId] ?? null) : false;
  const outcome = sessionId
    ? chatOutcome(
        {
          asking: conv.askingSessionIds.includes(sessionId),
          runningSince: running ?? null,
          failed: conv.failedSessionIds.includes(sessionId) || (facts?.failed ?? false),
          lastTurnFiles: facts?.files ?? null,
          hasReply: facts?.reply != null,
        },
        now,
      )
    : null;
  const at = chat ? Date.parse(chat.updatedAt) || project.updatedAt : project.updatedAt;
  const alarming = isAlarming(status);
  const playing = alarming ? null : playingLine(news?.playing ?? 0);
  // The brief's title, when it says more than the name does.
  const named = briefTitle(brief);
  const title = named && named.toLowerCase() !== project.name.toLowerCase() ? named : null;

  const open = () => {
    if (sessionId && chatId) {
      const taken = takeTodaysPlan({ chatId, now: Date.now(), invoke });
      if (taken?.step) writeDraft(sessionId, appendToDraft(readDraft(sessionId), taken.step));
    }
    onOpen(project);
  };
  const fix = () => fixProject(controller, state, project, onOpen);
  const locate = () => locateProjectFolder(sync, controller, project);

  return (
    <section
      className="zb-continue"
      aria-label={project.name}
      onKeyDown={(e) => {
        if (e.key === "F5" && isPlayable(status)) {
          e.preventDefault();
          onPlay(project);
        }
      }}
    >
      <div className="zb-continue-shot">
        {shot ? (
          <img src={shot} alt={C.screenshot(project.name)} referrerPolicy="no-referrer" />
        ) : (
          <>
            <span aria-hidden>{project.name.charAt(0).toUpperCase()}</span>
            <p className="zb-muted">{H.noScreenshot}</p>
          </>
        )}
      </div>
      <div className="zb-continue-body">
        <div className="zb-row">
          <h2>{project.name}</h2>
          {news && news.fresh > 0 && <PlaytestBadge count={news.fresh} />}
          {menu}
        </div>
        {title && <p className="zb-muted">{title}</p>}
        <p className={alarming ? "zb-danger-text" : "zb-muted"}>{alarming ? statusLine(status, project, home) : ageLine(project, now)}</p>
        {playing && <p className="zb-playing">{playing}</p>}
        {outcome && <p className="zb-muted zb-outcome">{outcomeText(outcome, at, now)}</p>}
        {facts?.reply && (
          <p className="zb-last-reply">
            <strong>{C.speaker(facts.reply.who === "you" ? C.you : C.zembrook)}</strong> {facts.reply.text}
          </p>
        )}
        {plan && !answering && (
          <p className="zb-planned">
            {localDay(plan.atMs) === localDay(now) ? (plan.step ? `${C.nextSession.plannedTodayStep} ${plan.step}` : C.nextSession.plannedToday) : C.nextSession.plannedFor(planLabel(plan.atMs, now))}
          </p>
        )}
        {answering && <DesktopLocalNextSession part={part} now={now} />}
        <div className="zb-row zb-wrap">
          {status.kind === "wont-open" ? (
            <button type="button" className="zb-button zb-primary" onClick={fix}>
              {H.fixWithZembrook}
            </button>
          ) : status.kind === "folder-missing" ? (
            <button type="button" className="zb-button zb-primary" onClick={locate}>
              {H.locateFolder}
            </button>
          ) : (
            <button type="button" className="zb-button zb-primary" onClick={open}>
              {H.openInEditor}
            </button>
          )}
          {isPlayable(status) && (
            <>
              <button type="button" className="zb-button" aria-label={H.playNamed(project.name)} aria-keyshortcuts={C.playKey} onClick={() => onPlay(project)}>
                {H.play}
              </button>
              <span className="zb-key-hint" aria-hidden>
                <kbd>{C.playKey}</kbd>
              </span>
            </>
          )}
          {outcome?.kind === "failed" && (
            <button type="button" className="zb-button" onClick={open}>
              {C.tryAgain}
            </button>
          )}
        </div>
        {!alarming && <DesktopLocalGamePath folderPath={project.folderPath} brief={brief} sync={sync} report={report} onOpen={open} onPlay={isPlayable(status) ? () => onPlay(project) : null} />}
      </div>
    </section>
  );
}
