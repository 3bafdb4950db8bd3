// The root of the desktop interface: owns the controller, resolves the
// screen, draws the title bar, the rail and the screen, and hosts the
// dialogs of the whole window.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { usePageCommandRequests } from "./pageCommands";
import { TEXT } from "../text/text";
import { LocalSync } from "../ipc/localSync";
import { DesktopLocalController, RETURNING_KEY, type ControllerState, type Toast } from "./controller";
import { reportOnDiscord } from "./reportOnDiscord";
import { backLabel, backRequest, isStaleRequest, resolveScreen, screenFacts, type ScreenFacts, type ScreenRequest } from "./resolveScreen";
import { EditorControls } from "./EditorControls";
import { TitleLabel } from "./TitleLabel";
import { titleLabelsFold } from "./titleBar";
import { setWindowEditorChannel } from "../host/editorChannel";
import { BrowserHandoff } from "./BrowserHandoff";
import { storageGet } from "./pageStorage";
import { shellShortcut } from "./shortcuts";
import { CloseDuringTurnDialog } from "./CloseDuringTurnDialog";
import { GateCard } from "../account/GateCard";
import { AccountMenu, GuestNotice } from "../account/AccountMenu";
import { Home } from "../projects/Home";
import { UpdateCard } from "../updates/UpdateCard";
import { UpdateRequiredDialog } from "../updates/UpdateRequiredDialog";
import { SettingsDialog, type SettingsSection } from "../settings/SettingsDialog";
import { onSettingsAsk, useSettingsKey } from "../settings/settingsRequest";
import { DockUpdateControl } from "../updates/DockUpdateControl";
import { UpdateDot } from "../updates/UpdateDot";
import { markFirstMessage, watchFirstMessage } from "../updates/firstMessage";
import { SessionBand } from "./SessionBand";
import { DesktopLocalCommandPalette } from "../menus/DesktopLocalCommandPalette";
import { DesktopLocalKeyboardShortcuts } from "../menus/DesktopLocalKeyboardShortcuts";
import { DesktopLocalAppMenu, DesktopLocalHelpMenu } from "../menus/DesktopLocalAppMenu";
import { buildBrowserGameCommands, buildWindowCommands, paletteOrder, type PressPlace } from "../menus/commands";
import { showCommandPalette, showKeyboardShortcuts, usePageDialogs } from "../menus/pageDialogs";
import { sayEditorCommand, useEditorCommand } from "../menus/editorCommands";
import { DeleteProjectDialog, RenameProjectDialog } from "../projects/ProjectDialogs";
import { downloadBrowserFile, saveBlob } from "../host/browserFiles";
import { projectName } from "../chat/projectBar/bar";
import { readEditorView } from "../ipc/contracts/settings";
import { useProjectCommands } from "./projectCommands";
import { NewProjectDialog } from "../newProject/NewProjectDialog";
import { openedLinks } from "../host/browserOpened";
import { IntakeCard } from "../newProject/IntakeCard";
import { IntakePlace, useProjectIntake } from "../newProject/useProjectIntake";
import { useFirstMessages } from "../newProject/useFirstMessages";
import { UnityImportDialog } from "../newProject/OpenProjectMenu";
import { listen } from "../ipc/core";
import { EDITOR_HOST_CLOSED_EVENT } from "../ipc/events";
import { readEditorClosed } from "../ipc/contracts/editorClosed";
import { editorClosedStep, takePendingDraft } from "./editorClosed";
import { readShowInWindow, showChatStep, SHOW_IN_WINDOW_EVENT } from "./windowEvents";
import { ChatInWindowBand, CHAT_MOVE_ASKED_EVENT } from "./ChatInWindowBand";
import { askForFeedback, DesktopLocalFeedbackDock } from "../newProject/FeedbackSheet";
import { hostMode as readHostMode, updateHost, usesCustomWindowControls } from "../host/host";
import { errorText } from "../ipc/errors";
import { TEXT as T } from "../text/text";
import { ChatSplit } from "../chat/split/ChatSplit";
import { RemovalDialogs } from "../projects/removal/RemovalDialogs";
import { EditorBandWatch } from "../projects/notices/ProjectNotices";
import { useChatNotices } from "../chat/useChatNotices";

// The globals the editor (or this page, while hosting its chat) set.
function dropEditorPageGlobals(): void {
  delete window.__ZEMBROOK_EDITOR_SCREEN__;
  delete window.__ZEMBROOK_EDITOR_SELECTION__;
  delete window.__ZEMBROOK_GAME_STALE__;
  delete window.__ZEMBROOK_SHIP_ASKED__;
  delete window.__ZEMBROOK_ASK_ZEMBROOK__;
}

type Dialogs = {
  settings: SettingsSection | null;
  newProject: string | null;
  unity?: boolean;
  // The open game's rename or delete, from the browser tab's game rows.
  game?: { kind: "rename" | "delete"; folderPath: string; name: string; chatIds: string[] } | null;
};

function Skeleton({ returning }: { returning: boolean }) {
  return (
    <div className="zb-app" aria-busy>
      <header className="zb-titlebar" />
      {returning ? (
        <div className="zb-skeleton" aria-label={TEXT.appWindow.opening} role="status">
          <div className="zb-skel-card">
            <div className="zb-skel-pic" />
            <div className="zb-skel-line" />
            <div className="zb-skel-line" />
            <div className="zb-skel-line" />
          </div>
          <div className="zb-skel-composer" />
        </div>
      ) : (
        <div className="zb-body">
          {/* Windows-like hosts draw the navigation rail from the start. */}
          {usesCustomWindowControls() && <div className="zb-rail zb-skel-rail" aria-hidden />}
          <div className="zb-skeleton" aria-label={TEXT.appWindow.opening} role="status">
            <div className="zb-skel-composer" />
          </div>
        </div>
      )}
    </div>
  );
}

const DOCUMENTATION_PAGE = `https://${TEXT.serviceSite}/docs`;

// "Report on Discord" from a toast, or of the version alone.
function reportToast(state: ControllerState, controller: DesktopLocalController, sync: LocalSync, t: Toast | null): void {
  reportOnDiscord(controller, sync, state.version, t ? { title: t.title, detail: t.message, reference: t.reference } : null);
}

function Toasts({ state, controller, sync, onOpen }: { state: ControllerState; controller: DesktopLocalController; sync: LocalSync; onOpen: (sessionId: string) => void }) {
  const report = (t: Toast) => reportToast(state, controller, sync, t);
  return (
    <div className="zb-toasts" role="region" aria-label={TEXT.appWindow.notifications}>
      {state.toasts.map((t) => (
        <div key={t.id} className={`zb-toast zb-toast-${t.kind}`} role={t.kind === "error" ? "alert" : "status"}>
          {t.title && <strong>{t.title}</strong>}
          <span>{t.message}</span>
          <div className="zb-row">
            {t.openSessionId && (
              <button
                type="button"
                className="zb-button"
                onClick={() => {
                  controller.dismissToast(t.id);
                  controller.turns.noteChatOpened(t.openSessionId!, "notice");
                  onOpen(t.openSessionId!);
                }}
              >
                {TEXT.chatNotices.open}
              </button>
            )}
            {t.openUrl && (
              <button
                type="button"
                className="zb-button"
                onClick={() => {
                  controller.dismissToast(t.id);
                  window.open(t.openUrl, "_blank", "noopener,noreferrer");
                }}
              >
                {TEXT.browserLinks.open(new URL(t.openUrl).host)}
              </button>
            )}
            {t.kind === "error" && !t.openSessionId && (
              <button type="button" className="zb-button" onClick={() => report(t)}>
                {T.failure.reportOnDiscord}
              </button>
            )}
            <button type="button" className="zb-button" onClick={() => controller.dismissToast(t.id)}>
              {T.failure.dismiss}
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}

// The title bar (a callback ref) and whether its labels fold, followed as
// the bar resizes.
function useTitleBarFold() {
  const [bar, setBar] = useState<HTMLElement | null>(null);
  const [folded, setFolded] = useState(false);
  useLayoutEffect(() => {
    if (!bar) return;
    const read = () => setFolded(titleLabelsFold(bar.getBoundingClientRect().width));
    read();
    const watch = new ResizeObserver(read);
    watch.observe(bar);
    return () => watch.disconnect();
  }, [bar]);
  return [setBar, folded] as const;
}

function useController(handed: DesktopLocalController | undefined, browserTab: boolean) {
  const [controller] = useState(
    () => handed ?? new DesktopLocalController({ hostMode: browserTab ? "browser-tab" : readHostMode() === "editor-dock" ? "editor-dock" : "app-window", platform: updateHost() }),
  );
  const state = useSyncExternalStore(
    (l) => controller.subscribe(l),
    () => controller.getState(),
  );
  useEffect(() => {
    void controller.start().catch((e: unknown) => controller.showFailure(TEXT.failure.startingZembrook, e));
    const fg = () => {
      if (document.visibilityState === "visible") void controller.foreground();
    };
    window.addEventListener("focus", fg);
    document.addEventListener("visibilitychange", fg);
    return () => {
      window.removeEventListener("focus", fg);
      document.removeEventListener("visibilitychange", fg);
      if (!handed) controller.dispose();
    };
  }, [controller, handed]);
  return [controller, state] as const;
}

export function DesktopLocalApp({ controller: handed, sync: handedSync, browserTab = false }: { controller?: DesktopLocalController; sync?: LocalSync; browserTab?: boolean }) {
  const [sync] = useState(() => handedSync ?? new LocalSync());
  const [controller, state] = useController(handed, browserTab);
  const [request, setRequest] = useState<ScreenRequest | null>(null);
  const [dialogs, setDialogs] = useState<Dialogs>({ settings: null, newProject: null });
  const pageDialogs = usePageDialogs();
  const [titleBar, titleFolded] = useTitleBarFold();
  // Where the chat screen draws its title-bar controls ("Chats", "Split").
  const [chatSlot, setChatSlot] = useState<HTMLDivElement | null>(null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const h = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(h);
  }, []);
  // The update prompts read the install-first-message record again when it
  // changes or its day runs out.
  useEffect(() => watchFirstMessage(() => setNow(Date.now())), []);
  useEffect(() => {
    document.documentElement.setAttribute("data-zembrook-vnext", "");
    if (usesCustomWindowControls()) document.documentElement.setAttribute("data-zembrook-windows-titlebar", "");
  }, []);
  // A page the session opened that the browser would not: a notice whose
  // button opens it (a press is a gesture).
  useEffect(
    () => openedLinks()?.onBlocked((url) => controller.pushToast({ kind: "info", title: "", message: TEXT.browserLinks.blocked, reference: null, sticky: true, openUrl: url })),
    [controller],
  );

  // The later screens (community, learn, growth, research) are not on the
  // page yet: their flags stay off.
  const facts: ScreenFacts = screenFacts(state, controller.hostChat);
  const live = isStaleRequest(request, facts) ? null : request;
  const screen = resolveScreen(live, facts);
  const onHome = screen.kind === "first-conversation";
  // A fresh install (no projects yet) showing the first conversation's
  // prompt arms the install-first-message record, once.
  const freshPrompt = onHome && state.ready && state.hostMode === "app-window" && state.chats.length === 0;
  useEffect(() => {
    if (freshPrompt) markFirstMessage("armed", Date.now());
  }, [freshPrompt]);
  const anyDialog = dialogs.settings !== null || pageDialogs.palette || pageDialogs.sheet || dialogs.newProject !== null || dialogs.unity === true || !!dialogs.game;

  const goHome = () => setRequest({ kind: "first-conversation", atSessionId: state.activeSessionId });
  // A chat that disappeared was replaced by a new one on its folder: it
  // opens in its place.
  useEffect(() => controller.onChatReplaced((sessionId) => setRequest({ kind: "chat", atSessionId: sessionId })), [controller]);
  const openChat = (sessionId: string) => {
    controller.selectChat(sessionId);
    setRequest({ kind: "chat", atSessionId: sessionId });
  };
  // The editor closed: home, or its chat here (with the draft it left when
  // it came back as a chat).
  const openChatRef = useRef(openChat);
  useEffect(() => {
    openChatRef.current = openChat;
  });
  const windowReady = state.ready && state.hostMode === "app-window";
  const shownChat = screen.kind === "chat" ? screen.sessionId : null;
  const shownChatRef = useRef(shownChat);
  useEffect(() => {
    shownChatRef.current = shownChat;
  });
  useEffect(() => {
    if (!windowReady) return;
    const stops: (() => void)[] = [];
    let live = true;
    const on = (event: string, handler: (payload: unknown) => void) =>
      void listen(event as never, handler as never).then(
        (s) => (live ? stops.push(s) : s()),
        () => {},
      );
    on(EDITOR_HOST_CLOSED_EVENT, (payload) => {
      const notice = readEditorClosed(payload);
      if (!notice) return;
      const step = editorClosedStep(notice);
      if (step.do === "home") setRequest(null);
      else if (step.do === "open") {
        const take = step.takeDraft ? takePendingDraft((c, a) => sync.invoke(c as never, a as never), step.sessionId).catch(() => null) : Promise.resolve(null);
        void take.then(() => live && openChatRef.current(step.sessionId));
      }
    });
    on(CHAT_MOVE_ASKED_EVENT, (payload) => {
      if (typeof payload !== "object" || payload === null || (payload as { to?: unknown }).to !== "dock") return;
      const s = controller.getState();
      const host = controller.hostChat;
      const folder = s.chats.find((c) => c.id === host)?.folderPath ?? null;
      if (!host || folder === null) return;
      const game = s.chats.filter((c) => c.folderPath === folder).map((c) => `local:${c.id}`);
      void controller.moveChat("dock", host, game, {});
    });
    stops.push(
      controller.onChatArrived((sessionId) => {
        // What the editor put on the page was for the dock's copy.
        dropEditorPageGlobals();
        openChatRef.current(sessionId);
      }),
    );
    on(SHOW_IN_WINDOW_EVENT, (payload) => {
      const ask = readShowInWindow(payload);
      if (!ask) return;
      if (ask.screen === "home") {
        setRequest(null);
        if (ask.item === "feedback") askForFeedback();
        return;
      }
      const folderOf = (sessionId: string) => controller.getState().chats.find((c) => `local:${c.id}` === sessionId)?.folderPath ?? null;
      if (showChatStep(ask.sessionId, shownChatRef.current, folderOf) === "open") openChatRef.current(ask.sessionId);
    });
    return () => {
      live = false;
      for (const s of stops) s();
    };
  }, [windowReady, sync, controller]);
  // Once per page, signed in: the chat to reopen after an update restart.
  const signedInNow = facts.signedIn;
  const reopenTaken = useRef(false);
  useEffect(() => {
    if (!windowReady || !signedInNow || reopenTaken.current) return;
    reopenTaken.current = true;
    // The controller keeps it too: Home's continue card leads with it.
    void controller.turns.takeUpdateReopenChat().then((sessionId) => {
      if (sessionId !== null && controller.getState().chats.some((c) => `local:${c.id}` === sessionId)) openChatRef.current(sessionId);
    });
  }, [windowReady, signedInNow, sync, controller]);
  // The program hears whether this window shows the editor's chat, each
  // time that changes once it first did.
  const hostChat = controller.hostChat;
  const showsHostChat = windowReady && hostChat !== null && shownChat === `local:${hostChat}`;
  const noted = useRef<boolean | null>(null);
  useEffect(() => {
    if (noted.current === showsHostChat || (noted.current === null && !showsHostChat)) return;
    noted.current = showsHostChat;
    void sync.invoke("note_window_shows_chat", { shows: showsHostChat }).catch(() => {});
  }, [showsHostChat, sync]);
  // While it shows the editor's chat, the window is the editor's channel.
  useEffect(() => {
    if (!showsHostChat) return;
    setWindowEditorChannel((message) => void sync.invoke("send_to_editor", { message }).catch(() => {}));
    return () => setWindowEditorChannel(null);
  }, [showsHostChat, sync]);
  useChatNotices(controller, state, (sessionId) => screen.kind === "chat" && (screen.sessionId === sessionId || state.conversation.besideSessionId === sessionId), openChat);
  const openSettings = (s: SettingsSection = "general") => setDialogs((d) => ({ ...d, settings: s }));
  // A section another screen asked for.
  const settingsKey = useSettingsKey();
  useEffect(() => onSettingsAsk((r) => setDialogs((d) => ({ ...d, settings: r.section }))), []);
  const firstMessages = useFirstMessages(sync, controller, state);
  const [keptAsk, setKeptAsk] = useState(false);
  const { view: intake, intake: projectIntake, pickFolder: openExisting, pickFile: importProject } = useProjectIntake(sync, controller, openChat);

  const screenKind = onHome ? "home" : screen.kind === "chat" ? "chat" : "other";
  const chatSessionId = screen.kind === "chat" ? screen.sessionId : null;
  const activeChat = state.chats.find((c) => `local:${c.id}` === (chatSessionId ?? state.activeSessionId)) ?? null;
  const windowAction = (op: "plugin:window|close" | "plugin:window|minimize" | "plugin:window|toggle_maximize", label: string) =>
    void sync.invoke(op).catch((e: unknown) => controller.showFailure(label, e));
  const newChat = () => {
    if (!activeChat) return;
    controller.turns.newChat(TEXT.director.chats.newChat, activeChat.folderPath, { select: false }).then(
      (sessionId) => openChat(sessionId),
      (e: unknown) => controller.showFailure(T.desktopMenu.commands.new_chat, e),
    );
  };
  // Steps through the chats in the list's order, wrapping.
  const stepChat = (by: 1 | -1) => {
    const ids = state.chats.map((c) => `local:${c.id}`);
    const at = chatSessionId ? ids.indexOf(chatSessionId) : -1;
    if (at < 0 || ids.length < 2) return;
    openChat(ids[(at + by + ids.length) % ids.length]);
  };

  const commands = useMemo(
    () => {
      const C = T.desktopMenu.commands;
      return buildWindowCommands(
        {
          host: state.hostMode,
          screen: screenKind,
          activeProject: activeChat !== null,
          projectOpening: intake?.kind === "busy" || intake?.kind === "opening",
          chatCount: state.chats.length,
          announcement: false,
        },
        {
          new_chat: newChat,
          new_project: () => setDialogs((d) => ({ ...d, newProject: "" })),
          open_project: openExisting,
          import_project: importProject,
          settings: () => openSettings(),
          close_window: () => windowAction("plugin:window|close", C.close_window),
          command_palette: showCommandPalette,
          reload: () => window.location.reload(),
          go_home: goHome,
          next_chat: () => stepChat(1),
          previous_chat: () => stepChat(-1),
          minimize_window: () => windowAction("plugin:window|minimize", C.minimize_window),
          maximize_window: () => windowAction("plugin:window|toggle_maximize", C.maximize_window),
          keyboard_shortcuts: showKeyboardShortcuts,
          documentation: () => void controller.openExternal(DOCUMENTATION_PAGE),
          report_bug: () => reportToast(state, controller, sync, [...state.toasts].reverse().find((t) => t.kind === "error") ?? null),
          // From the editor's dock this needs the app window's feedback item.
          ...(state.hostMode === "editor-dock"
            ? {}
            : {
                send_feedback: () => {
                  goHome();
                  askForFeedback();
                },
              }),
          open_logs_folder: () => void sync.invoke("open_logs_folder").catch((e: unknown) => controller.showFailure(C.open_logs_folder, e)),
          ...(controller.unofficial ? {} : { check_for_updates: () => void controller.checkForUpdates() }),
        },
      );
    },
    // The table is rebuilt from the shell's state on every change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [screenKind, chatSessionId, state.hostMode, state.activeSessionId, state.chats, state.toasts, intake],
  );
  const desktopProjectCommands = useProjectCommands(controller, state.hostMode, screen.kind === "chat" ? activeChat : null);
  const gameChat = state.hostMode === "browser-tab" && screen.kind === "chat" && activeChat && activeChat.folderPath.trim() !== "" ? activeChat : null;
  const projectCommands = useMemo(() => {
    if (!gameChat) return desktopProjectCommands;
    const folderPath = gameChat.folderPath.trim();
    const game = { folderPath, name: state.folders[folderPath]?.card?.name ?? projectName(folderPath), chatIds: state.chats.filter((c) => c.folderPath.trim() === folderPath).map((c) => c.id) };
    const C = T.desktopMenu.commands;
    return buildBrowserGameCommands(
      { webBuilt: false },
      {
        rename_game: () => setDialogs((d) => ({ ...d, game: { kind: "rename", ...game } })),
        download_project: () =>
          void downloadBrowserFile(sync.invoke, gameChat.id, "project").then(
            ({ fileName, blob }) => saveBlob(fileName, blob),
            (e: unknown) => controller.showFailure(C.download_project, e),
          ),
        delete_game: () => setDialogs((d) => ({ ...d, game: { kind: "delete", ...game } })),
      },
    );
  }, [gameChat, desktopProjectCommands, state.folders, state.chats, sync, controller]);
  const paletteCommands = useMemo(() => paletteOrder(projectCommands, commands), [projectCommands, commands]);
  const onPress = (id: string, place: PressPlace) => void controller.reportEvent("desktop.ui_pressed", { control: id, surface: place, screen: screen.kind });
  // Each press on the navigation rail is reported.
  const railPress = (item: string) => void controller.reportEvent("desktop.ui_pressed", { control: item, surface: "rail", screen: screen.kind });
  const runCommand = (id: string) => commands.find((c) => c.id === id && c.disabledReason === undefined)?.run();
  useEditorCommand("openSettings", () => openSettings());
  useEditorCommand("newChat", () => runCommand("new_chat"));
  // After a run the editor hands the keys back to the chat's message box.
  useEditorCommand("focusComposerAfterRun", () => {
    sayEditorCommand("focusComposer");
    const chatHost = state.hostMode === "editor-dock" ? "dock" : "window";
    void sync
      .invoke("editor_view_setting")
      .catch(() => null)
      .then((v) => controller.reportEvent("desktop.chat_focused_after_run", { view: readEditorView(v), chatHost }));
  });
  // A terminal at the open chat's game folder, from the editor or the key.
  useEditorCommand("openTerminal", () => projectCommands.find((c) => c.id === "open_terminal")?.run());

  usePageCommandRequests(commands);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = shellShortcut(e, {
        screen: onHome ? "home" : screen.kind === "chat" ? "chat" : "other",
        dock: state.hostMode === "editor-dock",
        browserTab: state.hostMode === "browser-tab",
        dialogOpen: anyDialog,
        chatCount: state.chats.length,
      });
      if (!k) return;
      e.preventDefault();
      if (k === "settings") {
        void controller.reportEvent("settings_shortcut", {});
        openSettings("general");
      }
      else if (k === "command_palette") showCommandPalette();
      else if (k === "new_chat" || k === "next_chat" || k === "previous_chat") runCommand(k);
      else if (k === "open_terminal") projectCommands.find((c) => c.id === "open_terminal" && c.disabledReason === undefined)?.run();
      else if (k === "new_project") setDialogs((d) => ({ ...d, newProject: "" }));
      else if (k === "open_project") openExisting();
      else if (k === "import_project") importProject();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const back = live?.kind === "chat" && screen.kind === "chat" ? live.back : undefined;
  if (!state.ready) return <Skeleton returning={storageGet(RETURNING_KEY) === "1"} />;
  const gate = screen.kind === "gate";
  // A first message held for the sign-in asks for it once, at rest.
  const keptGate = !gate && keptAsk && !facts.signedIn && state.account.presentation.state === "rest";

  return (
    // The first ready render fades in; the class stays, so it plays once.
    <div className={state.hostMode === "editor-dock" ? "zb-app zb-fade-in zb-host-dock" : "zb-app zb-fade-in"}>
      <header className="zb-titlebar" ref={titleBar} data-folded={titleFolded || undefined}>
        <div className="zb-titlebar-lead">
          {usesCustomWindowControls() && state.hostMode === "app-window" && (
            <DesktopLocalAppMenu commands={commands} onPress={onPress} onEditRefused={() => controller.pushToast({ kind: "error", title: "", message: T.desktopMenu.editRefused, reference: null, sticky: false })} />
          )}
          {!onHome && !gate && (
            // In a chat: Home, or back to where the chat was opened from.
            <button type="button" className="zb-button zb-ghost zb-back" title={backLabel(back, TEXT.appWindow)} onClick={back ? () => setRequest(backRequest(back, state.activeSessionId)) : goHome}>
              <TitleLabel glyph="←" text={backLabel(back, TEXT.appWindow)} />
              <UpdateDot state={state} controller={controller} now={now} />
            </button>
          )}
          {onHome && <strong className="zb-brand">{TEXT.appWindow.brand}</strong>}
        </div>
        <div className="zb-titlebar-trail">
          {state.hostMode === "editor-dock" && <DockUpdateControl state={state} controller={controller} now={now} />}
          {state.hostMode === "app-window" && chatSessionId !== null && <EditorControls controller={controller} sync={sync} state={state} sessionId={chatSessionId} />}
          <div className="zb-titlebar-chat" ref={setChatSlot} />
          <button type="button" className="zb-icon-button" aria-label={TEXT.appWindow.settings} title={TEXT.appWindow.settings} onClick={() => openSettings()}>
            ⚙
          </button>
          <AccountMenu state={state} controller={controller} onSettings={null} help={<DesktopLocalHelpMenu commands={commands} onPress={onPress} />} onProfile={null} />
        </div>
      </header>
      <div className="zb-body">
        {(onHome || gate) && (
          <nav className="zb-rail" aria-label={TEXT.appWindow.navigation}>
            <button type="button" aria-current={onHome ? "page" : undefined} onClick={() => { railPress("home"); goHome(); }} title={TEXT.appWindow.rail.home}>
              ⌂<span className="zb-hidden">{TEXT.appWindow.rail.home}</span>
            </button>
            <button type="button" onClick={() => { railPress("settings"); openSettings(); }} title={TEXT.appWindow.rail.settings}>
              ⚙<span className="zb-hidden">{TEXT.appWindow.rail.settings}</span>
            </button>
          </nav>
        )}
        <main className="zb-screen">
          {state.hostMode === "browser-tab" && <SessionBand onHome={onHome} />}
          {(onHome || gate) && (
            <div className="zb-home-wrap" inert={gate}>
              <GuestNotice state={state} controller={controller} />
              <IntakePlace intake={projectIntake} />
              {intake && (
                <IntakeCard
                  intake={intake}
                  onDismiss={() => projectIntake.cancel()}
                  onCancel={() => projectIntake.cancel()}
                  onChooseAnother={openExisting}
                  onCreateHere={(folder, kind) => void projectIntake.createHere(folder, kind ?? null)}
                  onImportUnity={(folder) => void projectIntake.importUnity(folder)}
                  onDeleteImport={(path) => void projectIntake.deleteFailedImport(path)}
                  onAdditions={(choice) => void projectIntake.answerAdditions(choice)}
                  onOpenAnyway={() => void projectIntake.openAnyway()}
                  onChooseFolder={(folder) => void projectIntake.openFolderAsking(folder)}
                  onChoose={(choice) => {
                    if (intake.kind === "choose") void projectIntake.chooseZipProject(intake.zipPath, choice);
                  }}
                />
              )}
              <UpdateCard state={state} controller={controller} now={now} />
              <DesktopLocalFeedbackDock
                account={{ email: state.account.identity?.email ?? null, guest: state.account.identity?.guest !== false }}
                atRest={dialogs.newProject === null}
                hidden={gate}
                onOpenDiscord={() => void sync.invoke("open_account_page", { page: "support" }).catch((e: unknown) => controller.showFailure(T.failure.openingPage, e))}
                sync={sync}
                report={(eventName, metadata) => void controller.reportEvent(eventName, metadata)}
              >
                <Home
                  state={state}
                  controller={controller}
                  sync={sync}
                  now={now}
                  opening={intake?.kind === "busy" || intake?.kind === "opening" ? intake.path : null}
                  actions={{
                    openProject: (p) => (p.openSessionId ? openChat(p.openSessionId) : undefined),
                    playProject: (p) => (p.openSessionId ? openChat(p.openSessionId) : undefined),
                    newChat: (p) =>
                      void controller.turns.newChat(TEXT.director.chats.newChat, p.folderPath, { select: false }).then(
                        (sessionId) => openChat(sessionId),
                        (e: unknown) => controller.showFailure(T.desktopMenu.commands.new_chat, e),
                      ),
                    busy: intake?.kind === "busy" || intake?.kind === "opening",
                    newProject: (idea) => setDialogs((d) => ({ ...d, newProject: idea })),
                    openExisting,
                    open: {
                      pickFolder: openExisting,
                      importFile: importProject,
                      importUnity: state.hostMode === "browser-tab" ? null : () => setDialogs((d) => ({ ...d, unity: true })),
                      openFolder: (folder) => void projectIntake.openFolderAsking(folder),
                    },
                  }}
                />
              </DesktopLocalFeedbackDock>
            </div>
          )}
          {(gate || keptGate) && (
            <div className="zb-gate-overlay">
              <GateCard
                controller={controller}
                presentation={state.account.presentation}
                session={state.account.session}
                browserTab={state.hostMode === "browser-tab"}
                kept={keptGate ? { notNow: () => setKeptAsk(false) } : null}
              />
            </div>
          )}
          {screen.kind === "chat" &&
            (state.hostMode === "editor-dock" && state.chatHost === "window" && screen.sessionId === facts.hostSessionId ? (
              <ChatInWindowBand controller={controller} sync={sync} sessionId={screen.sessionId} />
            ) : (
              <ChatSplit controller={controller} state={state} sessionId={screen.sessionId} onOpenChat={openChat} titleSlot={chatSlot} />
            ))}
        </main>
      </div>
      <Toasts state={state} controller={controller} sync={sync} onOpen={openChat} />
      {dialogs.settings !== null && (
        <SettingsDialog
          key={settingsKey}
          open
          section={dialogs.settings}
          onSection={(s) => setDialogs((d) => ({ ...d, settings: s }))}
          onClose={() => setDialogs((d) => ({ ...d, settings: null }))}
          sync={sync}
          state={state}
          controller={controller}
        />
      )}
      <DesktopLocalCommandPalette commands={paletteCommands} onPress={(id) => onPress(id, "command_palette")} />
      <DesktopLocalKeyboardShortcuts host={state.hostMode} />
      {dialogs.newProject !== null && (
        <NewProjectDialog
          open
          idea={dialogs.newProject}
          sync={sync}
          report={(eventName, metadata) => void controller.reportEvent(eventName, metadata)}
          onClose={() => setDialogs((d) => ({ ...d, newProject: null }))}
          browserTab={state.hostMode === "browser-tab"}
          onCreated={(c) => {
            setDialogs((d) => ({ ...d, newProject: null }));
            if (c.note) controller.showInfo(c.note);
            for (const f of c.stepFailures) controller.showFailure(f.action, f.error);
            void controller.readChats().then(
              () => {
                openChat(`local:${c.chat.id}`);
                if (c.firstMessage !== null) {
                  if (controller.getState().account.status?.authenticated !== true) setKeptAsk(true);
                  void firstMessages.handOver(`local:${c.chat.id}`, c.files);
                }
              },
              (e: unknown) => controller.showFailure(T.failure.openingChat, errorText(e)),
            );
          }}
        />
      )}
      {dialogs.game?.kind === "rename" && (
        <RenameProjectDialog
          project={dialogs.game}
          sync={sync}
          onClose={() => setDialogs((d) => ({ ...d, game: null }))}
          onRenamed={(name) => {
            const folder = dialogs.game?.folderPath ?? "";
            setDialogs((d) => ({ ...d, game: null }));
            controller.showInfo(T.projectMenu.renamed(name));
            void controller.checkFolders([folder], true);
          }}
        />
      )}
      {dialogs.game?.kind === "delete" && (
        <DeleteProjectDialog
          project={dialogs.game}
          chatIds={dialogs.game.chatIds}
          sync={sync}
          onClose={() => setDialogs((d) => ({ ...d, game: null }))}
          onDeleted={() => {
            controller.showInfo(T.home.deleted(dialogs.game?.name ?? ""));
            setDialogs((d) => ({ ...d, game: null }));
            setRequest(null);
            void controller.readChats().catch(() => {});
          }}
        />
      )}
      {dialogs.unity && (
        <UnityImportDialog
          sync={sync}
          onClose={() => setDialogs((d) => ({ ...d, unity: false }))}
          onImport={(folder, source) => {
            setDialogs((d) => ({ ...d, unity: false }));
            void projectIntake.importUnity(folder, source);
          }}
        />
      )}
      {/* Mounted per question, so nothing of an earlier answer carries over. */}
      {state.hostMode !== "browser-tab" && <RemovalDialogs />}
      {state.hostMode === "app-window" && <EditorBandWatch />}
      {state.hostMode === "app-window" && <BrowserHandoff sync={sync} controller={controller} active={windowReady && signedInNow} onOpen={openChat} />}
      {state.closeQuestion && <CloseDuringTurnDialog question={state.closeQuestion} onAnswer={(c, d) => void controller.answerClose(c, d)} />}
      {state.hostMode !== "browser-tab" && <UpdateRequiredDialog controller={controller} required={state.update.requirement?.required === true} />}
    </div>
  );
}
