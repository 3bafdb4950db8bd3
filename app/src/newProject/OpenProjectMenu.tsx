// "Open project…" with its menu of imports and Godot's own recent projects,
// the same projects on Home under "Godot projects on this computer", and
// the Unity import's dialog (Unity Hub's projects, or a folder picked).
import { useEffect, useState } from "react";
import * as Menu from "@radix-ui/react-dropdown-menu";
import { TEXT } from "../text/text";
import { ZbDialog, ZbMenu, ZbMenuItem, ZbMenuLabel, ZbMenuSeparator } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { errorText } from "../ipc/errors";
import { readUnityFacts, readUnityHubProjects, type UnityHubProject } from "../ipc/contracts/unity";
import { baseName } from "./intake";
import { readRecentProjects, recentLabel, RECENT_MENU_ROWS, shortFolder, type RecentList } from "./recent";

// Godot's project list, read once per Home.
export function useGodotRecentProjects(sync: LocalSync): RecentList {
  const [list, setList] = useState<RecentList>({ state: "reading" });
  useEffect(() => {
    let live = true;
    sync.invoke("godot_recent_projects").then(
      (v) => {
        if (!live) return;
        try {
          setList({ state: "ready", projects: readRecentProjects(v) });
        } catch {
          setList({ state: "failed" });
        }
      },
      () => live && setList({ state: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [sync]);
  return list;
}

export type OpenActions = {
  pickFolder: () => void;
  importFile: () => void;
  importUnity: (() => void) | null;
  openFolder: (folder: string) => void;
};

function RecentItem({ p, onOpen }: { p: { folderPath: string; name: string | null; favorite: boolean }; onOpen: () => void }) {
  return (
    <ZbMenuItem onSelect={onOpen} detail={shortFolder(p.folderPath)}>
      {p.favorite && (
        <span className="zb-star" role="img" aria-label={TEXT.firstConversation.openMenu.favorite}>
          ★{" "}
        </span>
      )}
      {recentLabel(p)}
    </ZbMenuItem>
  );
}

// `busyReason`: another project is opening; the controls are dimmed and a
// press says why (the actions handed in refuse themselves).
export function OpenProjectMenu({ recent, actions, busyReason = null }: { recent: RecentList; actions: OpenActions; busyReason?: string | null }) {
  const M = TEXT.firstConversation.openMenu;
  const projects = recent.state === "ready" ? recent.projects : [];
  const shown = projects.slice(0, RECENT_MENU_ROWS);
  const more = projects.slice(RECENT_MENU_ROWS);
  return (
    <span className={busyReason ? "zb-split-button zb-launch-busy" : "zb-split-button"} title={busyReason ?? undefined}>
      <button type="button" className="zb-button" aria-disabled={busyReason ? true : undefined} onClick={actions.pickFolder}>
        {TEXT.home.openProject}
      </button>
      <ZbMenu
        label={M.more}
        width={320}
        trigger={
          <button type="button" className="zb-button zb-split-more" aria-label={M.more} title={M.more}>
            ▾
          </button>
        }
      >
        <ZbMenuItem onSelect={actions.importFile} detail={M.importDetail}>
          {M.importItem}
        </ZbMenuItem>
        {actions.importUnity && (
          <ZbMenuItem onSelect={actions.importUnity} detail={TEXT.firstConversation.unity.menuDetail}>
            {TEXT.firstConversation.unity.importButton}
          </ZbMenuItem>
        )}
        <ZbMenuSeparator />
        <ZbMenuLabel>{M.recent}</ZbMenuLabel>
        {recent.state === "reading" && <ZbMenuItem disabled>{M.reading}</ZbMenuItem>}
        {recent.state === "failed" && <ZbMenuItem disabled>{M.unreadable}</ZbMenuItem>}
        {recent.state === "ready" && projects.length === 0 && <ZbMenuItem disabled>{M.none}</ZbMenuItem>}
        {shown.map((p) => (
          <RecentItem key={p.folderPath} p={p} onOpen={() => actions.openFolder(p.folderPath)} />
        ))}
        {more.length > 0 && (
          <Menu.Sub>
            <Menu.SubTrigger className="zb-menu-item">{M.moreRecent}</Menu.SubTrigger>
            <Menu.Portal>
              <Menu.SubContent className="zb-menu" style={{ width: 320 }}>
                {more.map((p) => (
                  <RecentItem key={p.folderPath} p={p} onOpen={() => actions.openFolder(p.folderPath)} />
                ))}
              </Menu.SubContent>
            </Menu.Portal>
          </Menu.Sub>
        )}
      </ZbMenu>
    </span>
  );
}

// Home's list of Godot's recent projects: up to 6, only when there are any.
export function GodotProjectsOnComputer({ recent, openFolder }: { recent: RecentList; openFolder: (folder: string) => void }) {
  const M = TEXT.firstConversation.openMenu;
  if (recent.state !== "ready" || recent.projects.length === 0) return null;
  return (
    <section className="zb-projects" aria-label={M.onThisComputer}>
      <h2>{M.onThisComputer}</h2>
      <ul className="zb-rows">
        {recent.projects.slice(0, 6).map((p) => (
          <li key={p.folderPath} className="zb-project-row">
            <button type="button" className="zb-project-open" onClick={() => openFolder(p.folderPath)}>
              <span className="zb-project-text">
                <span className="zb-project-name">
                  {p.favorite && (
                    <span className="zb-star" role="img" aria-label={M.favorite}>
                      ★{" "}
                    </span>
                  )}
                  {recentLabel(p)}
                </span>
                <span className="zb-muted">{shortFolder(p.folderPath)}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

// "Import from Unity": Unity Hub's projects and "Choose folder…"; the folder
// is checked before the import starts.
export function UnityImportDialog({ sync, onClose, onImport }: { sync: LocalSync; onClose: () => void; onImport: (folder: string, source: "folder" | "hub") => void }) {
  const U = TEXT.firstConversation.unity;
  const [hub, setHub] = useState<UnityHubProject[] | null>(null);
  const [problem, setProblem] = useState<{ title: string; line: string } | null>(null);
  const [checking, setChecking] = useState(false);
  useEffect(() => {
    let live = true;
    sync.invoke("unity_hub_projects").then(
      (v) => {
        if (!live) return;
        try {
          setHub(readUnityHubProjects(v));
        } catch {
          setHub([]);
        }
      },
      () => live && setHub([]),
    );
    return () => {
      live = false;
    };
  }, [sync]);
  const check = (folder: string, source: "folder" | "hub") => {
    setChecking(true);
    setProblem(null);
    sync.invoke("unity_project_facts", { folderPath: folder, source }).then(
      (v) => {
        setChecking(false);
        let facts;
        try {
          facts = readUnityFacts(v);
        } catch (e) {
          setProblem({ title: U.couldntImport(baseName(folder)), line: errorText(e) });
          return;
        }
        if (facts) onImport(folder, source);
        else setProblem({ title: U.notUnity, line: U.notUnityLine(baseName(folder)) });
      },
      (e: unknown) => {
        setChecking(false);
        setProblem({ title: U.couldntImport(baseName(folder)), line: errorText(e) });
      },
    );
  };
  const pick = () => {
    sync.invoke("pick_folder", { title: U.pickTitle, defaultPath: null, canCreateDirectories: false }).then(
      (v) => {
        if (typeof v === "string" && v !== "") check(v, "folder");
      },
      (e: unknown) => setProblem({ title: U.hubTitle, line: errorText(e) }),
    );
  };
  return (
    <ZbDialog open onOpenChange={(o) => !o && onClose()} title={U.hubTitle} className="zb-unity-import">
      {hub === null && <p className="zb-muted">{U.readingHub}</p>}
      {hub && hub.length > 0 && (
        <ul className="zb-rows">
          {hub.map((p) => (
            <li key={p.path}>
              <button type="button" className="zb-button zb-template-row" disabled={checking} onClick={() => check(p.path, "hub")}>
                <strong>{p.version ? U.hubRow(p.name || baseName(p.path), p.version) : p.name || baseName(p.path)}</strong>
                <span className="zb-muted">{shortFolder(p.path)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {problem && (
        <div role="alert" className="zb-danger-text">
          <strong>{problem.title}</strong>
          <p>{problem.line}</p>
        </div>
      )}
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" onClick={onClose}>
          {TEXT.common.cancel}
        </button>
        <button type="button" className="zb-button zb-primary" disabled={checking} onClick={pick}>
          {U.chooseFolder}
        </button>
      </div>
    </ZbDialog>
  );
}
