// Changing the Godot a project opens with: a found Godot, another one
// located now, or the included one (which upgrades a project kept on an
// older Godot, after asking).
import { useEffect, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { readGodotEngine, readGodotEngines, readPickedPath, type GodotEngine } from "../ipc/contracts/settings";
import { errorText } from "../ipc/errors";
import { locateFailure } from "../settings/rules";
import { pagePlatform } from "../shell/reportCopy";
import { shortFolder } from "./launcher";
import { engineChoices, godotRelease } from "./projectEngine";
import { ProjectConfirmDialog } from "./ProjectDialogs";

export type ProjectEngineTarget = { name: string; folderPath: string; current: { version: string; own: boolean } };

export function ProjectEngineDialog({ project, sync, onClose, onChanged }: { project: ProjectEngineTarget; sync: LocalSync; onClose: () => void; onChanged: (label: string) => void }) {
  const E = TEXT.projectMenu.engine;
  const [engines, setEngines] = useState<GodotEngine[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  useEffect(() => {
    let live = true;
    sync
      .invoke("godot_engines")
      .then(readGodotEngines)
      .then(
        (list) => live && setEngines(list),
        (e: unknown) => live && (setEngines([]), setLine(errorText(e))),
      );
    return () => {
      live = false;
    };
  }, [sync]);
  const bundled = engines?.find((e) => e.source === "bundled" && !e.missing) ?? null;
  const included = bundled ? godotRelease(bundled.version) : null;
  const choices = engineChoices(engines ?? [], (p) => shortFolder(p, null));

  const step = async (work: () => Promise<string | null>) => {
    setBusy(true);
    setLine(null);
    try {
      const label = await work();
      if (label !== null) onChanged(label);
    } catch (e) {
      setLine(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const choose = (path: string, label: string) =>
    step(async () => {
      await sync.invoke("set_project_godot_engine", { folderPath: project.folderPath, enginePath: path });
      return label;
    });
  const useIncluded = () => {
    if (!included) return;
    if (!project.current.own) {
      onClose();
      return;
    }
    setConfirming(true);
  };
  const upgrade = () =>
    step(async () => {
      await sync.invoke("set_project_godot_engine", { folderPath: project.folderPath, enginePath: null });
      await sync.invoke("upgrade_project_engine", { folderPath: project.folderPath });
      return E.included(included ?? "");
    });
  const locate = () =>
    step(async () => {
      let path: string | null;
      let engine: GodotEngine;
      try {
        path = readPickedPath(await sync.invoke("pick_file", { title: E.locateTitle, filters: pagePlatform() === "windows" ? [[E.fileKind, ["exe"]]] : [] }));
        if (!path) return null;
        engine = readGodotEngine(await sync.invoke("locate_godot_engine", { path }), "locate_godot_engine");
      } catch (e) {
        setLine(locateFailure(e).text);
        return null;
      }
      await sync.invoke("set_project_godot_engine", { folderPath: project.folderPath, enginePath: engine.path });
      return E.choice(engine.version, engine.dotnet);
    });

  if (confirming && included)
    return (
      <ProjectConfirmDialog
        title={E.upgradeTitle(included)}
        description={E.upgradeBody(included, project.current.version)}
        failure={line}
        busy={busy}
        confirm={busy ? E.changing : E.upgrade}
        onConfirm={() => void upgrade()}
        onClose={onClose}
      />
    );
  const inUse = (own: boolean, version: string) => project.current.own === own && project.current.version === version;
  return (
    <ZbDialog open onOpenChange={(o) => !o && !busy && onClose()} title={E.title(project.name)} description={E.runsOn(project.current.version)}>
      {engines === null ? (
        <p className="zb-muted">{TEXT.desktopSettings.godot.reading}</p>
      ) : (
        <ul className="zb-choice-list" aria-busy={busy}>
          {choices.map((c) => {
            const current = inUse(true, engines.find((e) => e.path === c.path)?.version ?? "");
            return (
              <li key={c.path}>
                <button type="button" className="zb-button" disabled={busy || current} onClick={() => void choose(c.path, c.label)}>
                  {c.label}
                  {current && <span className="zb-muted"> · {E.current}</span>}
                </button>
              </li>
            );
          })}
          {included && (
            <li>
              <button type="button" className="zb-button" disabled={busy || !project.current.own} onClick={useIncluded}>
                {E.included(included)}
                {!project.current.own && <span className="zb-muted"> · {E.current}</span>}
              </button>
            </li>
          )}
          <li>
            <button type="button" className="zb-button" disabled={busy} onClick={() => void locate()}>
              {E.locate}
            </button>
          </li>
        </ul>
      )}
      {line && (
        <p role="alert" className="zb-danger-text">
          {line}
        </p>
      )}
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" onClick={onClose} disabled={busy}>
          {TEXT.common.close}
        </button>
      </div>
    </ZbDialog>
  );
}
