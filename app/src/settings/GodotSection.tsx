// The Godot versions the program knows: one row per engine, and a last row
// to locate another. After a locate or a removal the list is read again;
// every button waits while one runs.
import { useCallback, useEffect, useState } from "react";
import { TEXT } from "../text/text";
import { readGodotEngine, readGodotEngines, readPickedPath, type GodotEngine } from "../ipc/contracts/settings";
import { shortFolder } from "../projects/launcher";
import { SettingRow, useSettings } from "./rows";
import { useLive } from "./useSettingRow";
import { engineRow, locateFailure } from "./rules";

export function GodotSection() {
  const G = TEXT.desktopSettings.godot;
  const { sync, reads, controller, windowsLike, reportFailure } = useSettings();
  const live = useLive();
  const [engines, setEngines] = useState<GodotEngine[] | "reading" | "unread">("reading");
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  const load = useCallback(
    (fresh: boolean) =>
      (fresh ? reads.again("godot_engines") : reads.get("godot_engines")).then(readGodotEngines).then(
        (list) => live.current && setEngines(list),
        () => live.current && setEngines("unread"),
      ),
    [reads, live],
  );
  useEffect(() => {
    void load(false);
  }, [load]);

  const run = async (step: () => Promise<void>) => {
    setBusy(true);
    setLine(null);
    try {
      await step();
    } finally {
      if (live.current) setBusy(false);
    }
    await load(true);
  };
  const failed = (action: string, e: unknown) => {
    const f = locateFailure(e);
    if (!f.known) reportFailure(action, e);
    if (live.current) setLine(f.text);
  };
  const locate = () =>
    run(async () => {
      let path: string | null;
      try {
        path = readPickedPath(await sync.invoke("pick_file", { title: G.locateTitle, filters: windowsLike ? [[G.fileKind, ["exe"]]] : [] }));
      } catch (e) {
        failed("pick_file", e);
        return;
      }
      if (!path) return;
      try {
        readGodotEngine(await sync.invoke("locate_godot_engine", { path }), "locate_godot_engine");
      } catch (e) {
        failed("locate_godot_engine", e);
      }
    });
  const forget = (path: string) =>
    run(async () => {
      try {
        await sync.invoke("forget_godot_engine", { path });
      } catch (e) {
        reportFailure("forget_godot_engine", e);
        controller.showFailure(TEXT.desktopSettings.godot.remove, e);
      }
    });
  const copy = (path: string) => {
    void navigator.clipboard?.writeText(path).catch(() => {});
  };

  if (engines === "reading") return <p className="zb-muted">{G.reading}</p>;
  if (engines === "unread") return <p className="zb-danger-text">{G.unread}</p>;
  return (
    <>
      {engines.map((e) => {
        const row = engineRow(e, (p) => shortFolder(p, null));
        return (
          <SettingRow key={e.path} label={row.title} detail={row.detail}>
            {row.copy && (
              <button type="button" className="zb-button" onClick={() => copy(e.path)}>
                {G.copyPath}
              </button>
            )}
            {row.remove && (
              <button type="button" className="zb-button" disabled={busy} onClick={() => void forget(e.path)}>
                {G.remove}
              </button>
            )}
          </SettingRow>
        );
      })}
      <SettingRow
        label={G.another}
        detail={G.anotherDetail}
        notes={
          line ? (
            <span className="zb-danger-text" role="alert">
              {line}
            </span>
          ) : null
        }
      >
        <button type="button" className="zb-button" disabled={busy} onClick={() => void locate()}>
          {G.locate}
        </button>
      </SettingRow>
    </>
  );
}
