// Home: the idea box, the continue card and the other projects.
import { useEffect, useMemo, useRef, useState } from "react";
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { storageGet, storageSet } from "../shell/pageStorage";
import { DeleteProjectDialog, RenameProjectDialog } from "./ProjectDialogs";
import { DesktopLocalProjectContextMenu, DesktopLocalProjectMenu, type ProjectMenuHandlers } from "../menus/DesktopLocalProjectMenu";
import type { ProjectMenuFacts, ProjectMenuItemId } from "../menus/projectMenu";
import { codeEditorFailure, revealFailureMessage, revealLabel, terminalFailure } from "../chat/projectBar/bar";
import { useCodeEditorRow } from "../chat/projectBar/useCodeEditorRow";
import { pagePlatform } from "../shell/reportCopy";
import { errorCode, errorText } from "../ipc/errors";
import { readProjectEngineReport, type ProjectEngineReport } from "../ipc/contracts/projects";
import { readGodotEngines } from "../ipc/contracts/settings";
import { godotRelease, projectEngineFact } from "./projectEngine";
import { ProjectEngineDialog, type ProjectEngineTarget } from "./ProjectEngineDialog";
import type { LocalSync } from "../ipc/localSync";
import { GodotProjectsOnComputer, OpenProjectMenu, useGodotRecentProjects, type OpenActions } from "../newProject/OpenProjectMenu";
import { uninstallFromProject } from "./removal/RemovalDialogs";
import { hideProject, useHiddenProjects } from "./hiddenProjects";
import {
  ageLine,
  continueProject,
  deriveLauncherProjects,
  deriveProjectCardStatus,
  homeFolderOf,
  homeRows,
  isAlarming,
  isPlayable,
  launchBusyReason,
  SORT_KEY,
  statusLine,
  type LauncherProject,
  type ProjectSort,
} from "./launcher";
import { ContinueCard } from "./ContinueCard";
import { PlaytestBadge } from "./PlaytestBadge";
import { usePlaytestNews } from "./usePlaytestNews";
import { fixProject, locateProjectFolder } from "./projectDoors";

function readSort(): ProjectSort {
  return storageGet(SORT_KEY) === "name" ? "name" : "last-edited";
}

function Thumb({ project, size }: { project: LauncherProject; size: number }) {
  if (project.icon) return <img className="zb-thumb" src={project.icon} alt="" width={size} height={size} />;
  return (
    <span className="zb-thumb zb-thumb-letter" style={{ width: size, height: size }} aria-hidden>
      {project.name.charAt(0).toUpperCase()}
    </span>
  );
}

export type HomeActions = {
  openProject: (p: LauncherProject) => void;
  playProject: (p: LauncherProject) => void;
  newProject: (idea: string) => void;
  openExisting: () => void;
  // The open menu's imports and Godot's recent projects.
  open?: OpenActions;
  // A new chat on the project's folder, opened once made.
  newChat?: (p: LauncherProject) => void;
  // Another action of the screen runs (a project opening).
  busy?: boolean;
};

export function Home({
  state,
  controller,
  actions,
  now,
  sync,
  opening = null,
}: {
  state: ControllerState;
  controller: DesktopLocalController;
  actions: HomeActions;
  now: number;
  sync: LocalSync;
  // The folder, project file or zip being opened, if any.
  opening?: string | null;
}) {
  const H = TEXT.home;
  const [filter, setFilter] = useState("");
  const [sort, setSortState] = useState<ProjectSort>(readSort);
  const [showAll, setShowAll] = useState(false);
  const [idea, setIdea] = useState("");
  const [deleting, setDeleting] = useState<LauncherProject | null>(null);
  const [renaming, setRenaming] = useState<LauncherProject | null>(null);
  // The code-editor row's words are read once a project menu first opens.
  const [menuOpened, setMenuOpened] = useState(false);
  const editor = useCodeEditorRow(sync, menuOpened && state.hostMode !== "browser-tab");
  // The Godot each project opens with, read as its menu opens; the
  // included Godot's version once.
  const [included, setIncluded] = useState<string | null>(null);
  const [engineReports, setEngineReports] = useState<Record<string, ProjectEngineReport | null>>({});
  const [changingEngine, setChangingEngine] = useState<ProjectEngineTarget | null>(null);
  const browserHost = state.hostMode === "browser-tab";
  useEffect(() => {
    if (!menuOpened || browserHost) return;
    let live = true;
    sync
      .invoke("godot_engines")
      .then(readGodotEngines)
      .then(
        (list) => {
          const bundled = list.find((e) => e.source === "bundled" && !e.missing);
          if (live && bundled) setIncluded(godotRelease(bundled.version));
        },
        () => {},
      );
    return () => {
      live = false;
    };
  }, [menuOpened, browserHost, sync]);
  const readEngine = (folderPath: string) => {
    if (browserHost) return;
    sync
      .invoke("project_godot_engine", { folderPath })
      .then(readProjectEngineReport)
      .then(
        (report) => setEngineReports((r) => ({ ...r, [folderPath]: report })),
        () => {},
      );
  };
  const opened = (p: LauncherProject) => {
    setMenuOpened(true);
    readEngine(p.folderPath);
  };
  const engineOf = (p: LauncherProject) => (p.folderPath in engineReports ? projectEngineFact(engineReports[p.folderPath], included) : null);
  const filterRef = useRef<HTMLInputElement>(null);
  const recent = useGodotRecentProjects(sync);
  const cards = useMemo(() => {
    const out: Record<string, ControllerState["folders"][string]["card"]> = {};
    for (const [k, v] of Object.entries(state.folders)) out[k] = v.card;
    return out;
  }, [state.folders]);
  const hiddenProjects = useHiddenProjects();
  const projects = useMemo(() => deriveLauncherProjects(state.chats, [], state.chatLastAskedAt, cards, hiddenProjects), [state.chats, state.chatLastAskedAt, cards, hiddenProjects]);
  const folders = useMemo(() => projects.map((p) => p.folderPath), [projects]);
  useEffect(() => {
    void controller.checkFolders(folders);
  }, [controller, folders]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "f" && filterRef.current) {
        e.preventDefault();
        filterRef.current.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  // After an update restart, the project of the chat it reopened comes first.
  const reopened = state.conversation.updateReopenedSessionId;
  const continued = continueProject(projects, reopened ? (state.chats.find((c) => `local:${c.id}` === reopened)?.folderPath ?? null) : null);
  const { rows, hidden } = homeRows(projects, continued, filter, sort, showAll);
  const setSort = (s: ProjectSort) => {
    setSortState(s);
    storageSet(SORT_KEY, s);
  };
  // While a project opens the others are dimmed, and a press on one says why.
  const busyFor = (folder: string | null) => launchBusyReason(opening, folder);
  const guard =
    (folder: string | null, run: () => void) =>
    (): void => {
      const reason = busyFor(folder);
      if (reason) controller.showInfo(reason);
      else run();
    };
  const dimmed = (folder: string | null) => {
    const reason = busyFor(folder);
    return reason ? { "aria-disabled": true as const, title: reason } : {};
  };
  const openGuarded = (p: LauncherProject) => guard(p.folderPath, () => actions.openProject(p))();
  const playGuarded = (p: LauncherProject) => guard(p.folderPath, () => actions.playProject(p))();
  const openActions: OpenActions | undefined = actions.open && {
    ...actions.open,
    pickFolder: guard(null, actions.open.pickFolder),
    importFile: guard(null, actions.open.importFile),
    importUnity: actions.open.importUnity && guard(null, actions.open.importUnity),
    openFolder: (folder) => guard(folder, () => actions.open!.openFolder(folder))(),
  };
  const statusOf = (p: LauncherProject) => deriveProjectCardStatus(state.folders[p.folderPath]?.check ?? null, false);
  // The page is not told the home folder; the projects' folders show it.
  const home = projects.map((p) => homeFolderOf(p.folderPath)).find((h) => h !== null) ?? null;
  const news = usePlaytestNews();
  const browserTab = state.hostMode === "browser-tab";
  const platform = pagePlatform();
  const failed = (action: string, message: string, e: unknown) => controller.pushToast({ kind: "error", title: TEXT.failure.failed(action), message, reference: errorText(e), sticky: false });
  const menuFacts = (p: LauncherProject): ProjectMenuFacts => {
    const status = statusOf(p);
    return {
      browserTab,
      busy: actions.busy === true || deleting !== null || renaming !== null,
      hasFolder: p.folderPath !== "" && status.kind !== "folder-missing",
      received: false,
      hasChat: p.openSessionId !== null,
      revealLabel: revealLabel(platform),
      codeEditorLabel: editor.label,
      codeEditorReason: editor.disabled,
      engine: engineOf(p),
      additions: status.kind === "ready" || status.kind === "running",
    };
  };
  const menuHandlers = (p: LauncherProject): ProjectMenuHandlers => {
    const chatId = p.openSessionId?.replace(/^local:/, "") ?? null;
    const T = TEXT.chatTools;
    const desktop: ProjectMenuHandlers = browserTab
      ? {}
      : {
          open_as_chat: () => openGuarded(p),
          open_godot: () => {
            if (!chatId) return;
            sync.invoke("open_in_godot", { chatId }).catch((e: unknown) => controller.showFailure(T.openWithoutZembrook, e));
          },
          show_folder: () =>
            void sync.invoke("reveal_in_file_manager", { path: p.folderPath }).catch((e: unknown) => {
              failed(revealLabel(platform), revealFailureMessage(e, platform), e);
              void controller.reportEvent("desktop.action_failed", { action: "show_folder" });
            }),
          open_code_editor: () =>
            void sync.invoke("open_in_external_editor", { project: p.folderPath, file: null, line: null, column: null }).catch((e: unknown) =>
              controller.pushToast({ kind: "error", title: TEXT.failure.failed(editor.label), message: codeEditorFailure(e, editor.name), reference: errorCode(e), sticky: false }),
            ),
          open_terminal: () => void sync.invoke("open_in_terminal", { path: p.folderPath }).catch((e: unknown) => failed(T.openTerminal, terminalFailure(e), e)),
          uninstall: () => void (p.openSessionId && uninstallFromProject(controller, p.openSessionId)),
          remove_from_list: () => {
            hideProject(p.folderPath);
            controller.showInfo(H.removedFromList(p.name));
          },
        };
    return {
      open: () => openGuarded(p),
      ...(actions.newChat ? { new_chat: () => actions.newChat?.(p) } : {}),
      ...desktop,
      rename: () => setRenaming(p),
      ...(browserTab
        ? {}
        : {
            godot_version: () => {
              const current = engineOf(p);
              if (current) setChangingEngine({ name: p.name, folderPath: p.folderPath, current });
            },
          }),
      delete: () => setDeleting(p),
    };
  };
  const reportMenuPress = (id: ProjectMenuItemId) => void controller.reportEvent("desktop.ui_pressed", { control: id, surface: "project_menu", screen: "home" });
  const menuOf = (p: LauncherProject) => (
    <DesktopLocalProjectMenu name={p.name} facts={menuFacts(p)} handlers={menuHandlers(p)} onPress={reportMenuPress} onOpenChange={(o) => o && opened(p)} />
  );
  return (
    <div className="zb-home">
      <form
        className="zb-idea"
        onSubmit={(e) => {
          e.preventDefault();
          actions.newProject(idea);
        }}
      >
        <label htmlFor="zb-idea">{H.ideaLabel}</label>
        <textarea id="zb-idea" className="zb-input" rows={3} placeholder={H.ideaPlaceholder} value={idea} onChange={(e) => setIdea(e.target.value)} />
        <div className="zb-row">
          <button type="submit" className="zb-button zb-primary">
            {H.start}
          </button>
          {openActions ? (
            <OpenProjectMenu recent={recent} actions={openActions} busyReason={busyFor(null)} />
          ) : (
            <button type="button" className="zb-button" onClick={guard(null, actions.openExisting)} {...dimmed(null)}>
              {H.openProject}
            </button>
          )}
        </div>
      </form>
      {continued && (
        <div className={busyFor(continued.folderPath) ? "zb-launch-busy" : undefined} {...dimmed(continued.folderPath)}>
          <ContinueCard project={continued} status={statusOf(continued)} state={state} controller={controller} sync={sync} now={now} home={home} news={news[continued.folderPath] ?? null} onOpen={openGuarded} onPlay={playGuarded}
            menu={menuOf(continued)}
          />
        </div>
      )}
      <section className="zb-projects" aria-label={continued ? H.otherProjects : H.yourProjects}>
        <div className="zb-projects-head">
          <h2>{continued ? H.otherProjects : H.yourProjects}</h2>
          {projects.length >= 4 && (
            <>
              <input
                ref={filterRef}
                className="zb-input zb-filter"
                type="search"
                aria-label={H.filter}
                placeholder={H.filter}
                value={filter}
                onChange={(e) => setFilter(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Escape" && filter !== "") {
                    e.preventDefault();
                    setFilter("");
                  }
                }}
              />
              <select className="zb-input" aria-label={H.sort} value={sort} onChange={(e) => setSort(e.target.value === "name" ? "name" : "last-edited")}>
                <option value="last-edited">{H.sortLastEdited}</option>
                <option value="name">{H.sortName}</option>
              </select>
            </>
          )}
        </div>
        {projects.length === 0 && <p className="zb-muted">{H.empty}</p>}
        {filter.trim() !== "" && rows.length === 0 && (
          <p>
            {H.noMatch(filter)}{" "}
            <button type="button" className="zb-button" onClick={() => setFilter("")}>
              {H.clearFilter}
            </button>
          </p>
        )}
        <ul className="zb-rows">
          {rows.map((p) => {
            const status = statusOf(p);
            const alarming = isAlarming(status);
            return (
              <li key={p.id} className={`zb-project-row${alarming ? " zb-alarming" : ""}${busyFor(p.folderPath) ? " zb-launch-busy" : ""}`}>
                <DesktopLocalProjectContextMenu className="zb-contents" name={p.name} facts={menuFacts(p)} handlers={menuHandlers(p)} onPress={reportMenuPress} onOpen={() => opened(p)}>
                <button
                  type="button"
                  className="zb-project-open"
                  {...dimmed(p.folderPath)}
                  onClick={guard(p.folderPath, () =>
                    status.kind === "folder-missing" ? locateProjectFolder(sync, controller, p) : status.kind === "wont-open" ? fixProject(controller, state, p, actions.openProject) : status.kind === "not-a-game" ? actions.openExisting() : actions.openProject(p),
                  )}
                  onKeyDown={(e) => {
                    if (e.key === "F5" && isPlayable(status)) {
                      e.preventDefault();
                      playGuarded(p);
                    }
                  }}
                >
                  <Thumb project={p} size={40} />
                  <span className="zb-project-text">
                    <span className="zb-project-name">{p.name}</span>
                    {(news[p.folderPath]?.fresh ?? 0) > 0 && <PlaytestBadge count={news[p.folderPath].fresh} />}
                    <span className="zb-muted">{statusLine(status, p, home)}</span>
                    {!alarming && <span className="zb-muted">{ageLine(p, now)}</span>}
                  </span>
                </button>
                {isPlayable(status) && (
                  <button type="button" className="zb-button" aria-label={H.playNamed(p.name)} {...dimmed(p.folderPath)} onClick={() => playGuarded(p)}>
                    {H.play}
                  </button>
                )}
                {menuOf(p)}
                </DesktopLocalProjectContextMenu>
              </li>
            );
          })}
        </ul>
        {deleting && (
          <DeleteProjectDialog
            project={deleting}
            chatIds={state.chats.filter((c) => c.folderPath.trim() === deleting.folderPath).map((c) => c.id)}
            sync={sync}
            onClose={() => setDeleting(null)}
            onDeleted={() => {
              controller.showInfo(H.deleted(deleting.name));
              setDeleting(null);
              void controller.readChats().catch(() => {});
            }}
          />
        )}
        {renaming && (
          <RenameProjectDialog
            project={renaming}
            sync={sync}
            onClose={() => setRenaming(null)}
            onRenamed={(name) => {
              controller.showInfo(TEXT.projectMenu.renamed(name));
              const folder = renaming.folderPath;
              setRenaming(null);
              void controller.checkFolders([folder], true);
            }}
          />
        )}
        {changingEngine && (
          <ProjectEngineDialog
            project={changingEngine}
            sync={sync}
            onClose={() => setChangingEngine(null)}
            onChanged={(label) => {
              const { name, folderPath } = changingEngine;
              setChangingEngine(null);
              controller.showInfo(TEXT.projectMenu.engine.changed(name, label));
              readEngine(folderPath);
              void controller.checkFolders([folderPath], true);
            }}
          />
        )}
        {hidden > 0 && (
          <button type="button" className="zb-button" onClick={() => setShowAll(true)}>
            {H.showAll(hidden + rows.length)}
          </button>
        )}
      </section>
      {openActions && <GodotProjectsOnComputer recent={recent} openFolder={openActions.openFolder} />}
    </div>
  );
}
