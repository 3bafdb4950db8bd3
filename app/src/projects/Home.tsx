// Home: the idea box, the continue card and the other projects.
import { useEffect, useMemo, useRef, useState } from "react";
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { storageGet, storageSet } from "../shell/pageStorage";
import { DeleteProjectDialog, ProjectMenu } from "./ProjectMenu";
import type { LocalSync } from "../ipc/localSync";
import { GodotProjectsOnComputer, OpenProjectMenu, useGodotRecentProjects, type OpenActions } from "../newProject/OpenProjectMenu";
import {
  ageLine,
  continueProject,
  deriveLauncherProjects,
  deriveProjectCardStatus,
  homeRows,
  isAlarming,
  isPlayable,
  SORT_KEY,
  statusLine,
  type LauncherProject,
  type ProjectSort,
} from "./launcher";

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
};

export function Home({ state, controller, actions, now, sync }: { state: ControllerState; controller: DesktopLocalController; actions: HomeActions; now: number; sync: LocalSync }) {
  const H = TEXT.home;
  const [filter, setFilter] = useState("");
  const [sort, setSortState] = useState<ProjectSort>(readSort);
  const [showAll, setShowAll] = useState(false);
  const [idea, setIdea] = useState("");
  const [deleting, setDeleting] = useState<LauncherProject | null>(null);
  const filterRef = useRef<HTMLInputElement>(null);
  const recent = useGodotRecentProjects(sync);
  const cards = useMemo(() => {
    const out: Record<string, ControllerState["folders"][string]["card"]> = {};
    for (const [k, v] of Object.entries(state.folders)) out[k] = v.card;
    return out;
  }, [state.folders]);
  const projects = useMemo(() => deriveLauncherProjects(state.chats, [], state.chatLastAskedAt, cards), [state.chats, state.chatLastAskedAt, cards]);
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
  const continued = continueProject(projects, null);
  const { rows, hidden } = homeRows(projects, continued, filter, sort, showAll);
  const setSort = (s: ProjectSort) => {
    setSortState(s);
    storageSet(SORT_KEY, s);
  };
  const statusOf = (p: LauncherProject) => deriveProjectCardStatus(state.folders[p.folderPath]?.check ?? null, false);
  const home = null;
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
          {actions.open ? (
            <OpenProjectMenu recent={recent} actions={actions.open} />
          ) : (
            <button type="button" className="zb-button" onClick={actions.openExisting}>
              {H.openProject}
            </button>
          )}
        </div>
      </form>
      {continued && (
        <section className="zb-continue" aria-label={continued.name}>
          <div className="zb-continue-shot">
            <span aria-hidden>{continued.name.charAt(0).toUpperCase()}</span>
            <p className="zb-muted">{H.noScreenshot}</p>
          </div>
          <div className="zb-continue-body">
            <h2>{continued.name}</h2>
            <p className="zb-muted">{isAlarming(statusOf(continued)) ? statusLine(statusOf(continued), continued, home) : ageLine(continued, now)}</p>
            <div className="zb-row">
              <button type="button" className="zb-button zb-primary" onClick={() => actions.openProject(continued)}>
                {H.openInEditor}
              </button>
              {isPlayable(statusOf(continued)) && (
                <button type="button" className="zb-button" aria-label={H.playNamed(continued.name)} onClick={() => actions.playProject(continued)}>
                  {H.play}
                </button>
              )}
            </div>
          </div>
        </section>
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
              <li key={p.id} className={alarming ? "zb-project-row zb-alarming" : "zb-project-row"}>
                <button
                  type="button"
                  className="zb-project-open"
                  onClick={() => actions.openProject(p)}
                  onKeyDown={(e) => {
                    if (e.key === "F5" && isPlayable(status)) {
                      e.preventDefault();
                      actions.playProject(p);
                    }
                  }}
                >
                  <Thumb project={p} size={40} />
                  <span className="zb-project-text">
                    <span className="zb-project-name">{p.name}</span>
                    <span className="zb-muted">{statusLine(status, p, home)}</span>
                    {!alarming && <span className="zb-muted">{ageLine(p, now)}</span>}
                  </span>
                </button>
                {isPlayable(status) && (
                  <button type="button" className="zb-button" aria-label={H.playNamed(p.name)} onClick={() => actions.playProject(p)}>
                    {H.play}
                  </button>
                )}
                <ProjectMenu project={p} onOpen={() => actions.openProject(p)} onDelete={() => setDeleting(p)} />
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
        {hidden > 0 && (
          <button type="button" className="zb-button" onClick={() => setShowAll(true)}>
            {H.showAll(hidden + rows.length)}
          </button>
        )}
      </section>
      {actions.open && <GodotProjectsOnComputer recent={recent} openFolder={actions.open.openFolder} />}
    </div>
  );
}
