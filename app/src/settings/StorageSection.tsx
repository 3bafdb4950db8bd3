// What the program keeps on this computer: a free-up row, then the places,
// yours first. The overview is read twice, quickly without sizes and then
// with them; only the newest read is applied. A move polls its progress
// every 500 ms while it runs and never after the section closes.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import {
  readNewGamesFolder,
  readPickedPath,
  readStorageFree,
  readStorageMove,
  readStorageMoveProgress,
  readStorageOverview,
  type StorageMove,
  type StorageOverview,
  type StoragePlace,
} from "../ipc/contracts/settings";
import { shortFolder } from "../projects/launcher";
import { SettingRow, useSettings } from "./rows";
import { useLive } from "./useSettingRow";
import { freeUpBlock, knownMoveFailure, parentFolder, placeGroups, storageSize } from "./rules";

export const STORAGE_MOVE_POLL_MS = 500;

type RowLine = { id: string; text: string; danger: boolean };

export function StorageSection() {
  const S = TEXT.desktopSettings.storage;
  const { sync, reportFailure } = useSettings();
  const live = useLive();
  const [overview, setOverview] = useState<StorageOverview | "reading" | "unread">("reading");
  const [moving, setMoving] = useState<{ id: string; progress: StorageMove | null } | null>(null);
  const [freeing, setFreeing] = useState(false);
  const [freeLine, setFreeLine] = useState<{ text: string; danger: boolean } | null>(null);
  const [line, setLine] = useState<RowLine | null>(null);
  // The newest read's number, and the progress poll's timer.
  const run = useRef<{ epoch: number; poll: ReturnType<typeof setTimeout> | null }>({ epoch: 0, poll: null });

  const load = async () => {
    const mine = ++run.current.epoch;
    const apply = (o: StorageOverview | "unread") => {
      if (live.current && mine === run.current.epoch) setOverview(o);
    };
    let first: StorageOverview;
    try {
      first = readStorageOverview(await sync.invoke("storage_overview", { sizes: false }));
    } catch {
      apply("unread");
      return;
    }
    apply(first);
    try {
      const sized = readStorageOverview(await sync.invoke("storage_overview", { sizes: true }));
      const bytes = new Map(sized.places.map((p) => [p.id, p.bytes]));
      apply({ places: first.places.map((p) => ({ ...p, bytes: bytes.get(p.id) ?? p.bytes })), freeableBytes: sized.freeableBytes, moving: sized.moving });
    } catch {
      // The sizes stay unmeasured; the places are already shown.
    }
  };

  useEffect(() => {
    const r = run.current;
    void load();
    return () => {
      r.epoch++;
      if (r.poll) clearTimeout(r.poll);
      r.poll = null;
    };
    // Read once when the section opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const stopPolling = () => {
    if (run.current.poll) clearTimeout(run.current.poll);
    run.current.poll = null;
  };
  const startPolling = (id: string) => {
    const tick = () => {
      run.current.poll = setTimeout(() => {
        void sync.invoke("storage_move_progress").then(
          (v) => {
            if (!live.current || run.current.poll === null) return;
            setMoving({ id, progress: readStorageMoveProgress(v) });
            tick();
          },
          () => live.current && run.current.poll !== null && tick(),
        );
      }, STORAGE_MOVE_POLL_MS);
    };
    tick();
  };

  const pick = async (title: string, defaultPath: string | null, id: string, failure: string): Promise<string | null> => {
    try {
      return readPickedPath(await sync.invoke("pick_folder", { title, defaultPath, canCreateDirectories: true }));
    } catch (e) {
      reportFailure("pick_folder", e);
      if (live.current) setLine({ id, text: failure, danger: true });
      return null;
    }
  };

  const move = async (place: StoragePlace, title: string) => {
    setLine(null);
    const folder = await pick(S.chooseMove(title), parentFolder(place.path), place.id, S.couldntMove);
    if (!folder || !live.current) return;
    setMoving({ id: place.id, progress: null });
    startPolling(place.id);
    try {
      const done = readStorageMove(await sync.invoke("storage_move_location", { id: place.id, folder }));
      if (live.current) setLine({ id: place.id, text: done.leftover ? S.movedLeftover(shortFolder(done.leftover, null)) : S.moved, danger: false });
    } catch (e) {
      const known = knownMoveFailure(e);
      if (!known) reportFailure("storage_move_location", e);
      if (live.current) setLine({ id: place.id, text: known ?? S.couldntMove, danger: true });
    } finally {
      stopPolling();
      if (live.current) setMoving(null);
    }
    await load();
  };

  const changeGames = async (place: StoragePlace) => {
    setLine(null);
    const folder = await pick(S.chooseGames, place.path, place.id, S.couldntChange);
    if (!folder) return;
    try {
      readNewGamesFolder(await sync.invoke("set_new_games_folder", { folder }));
    } catch (e) {
      reportFailure("set_new_games_folder", e);
      if (live.current) setLine({ id: place.id, text: S.couldntChange, danger: true });
    }
    await load();
  };

  const open = (place: StoragePlace) => {
    setLine(null);
    sync.invoke("storage_open_location", { id: place.id }).catch((e: unknown) => {
      reportFailure("storage_open_location", e);
      if (live.current) setLine({ id: place.id, text: S.couldntOpen, danger: true });
    });
  };

  const free = async () => {
    setFreeing(true);
    setFreeLine(null);
    try {
      const r = readStorageFree(await sync.invoke("storage_free_up_space"));
      if (live.current) setFreeLine({ text: r.held ? S.freedHeld(storageSize(r.freedBytes)) : S.freed(storageSize(r.freedBytes)), danger: false });
    } catch (e) {
      const known = knownMoveFailure(e);
      if (!known) reportFailure("storage_free_up_space", e);
      if (live.current) setFreeLine({ text: known ?? S.couldntFree, danger: true });
    } finally {
      if (live.current) setFreeing(false);
    }
    await load();
  };

  if (overview === "reading") return <p className="zb-muted">{TEXT.desktopSettings.reading}</p>;
  if (overview === "unread")
    return (
      <div className="zb-setting">
        <p className="zb-danger-text">{S.unread}</p>
        <button
          type="button"
          className="zb-button"
          onClick={() => {
            setOverview("reading");
            void load();
          }}
        >
          {S.tryAgain}
        </button>
      </div>
    );

  const moveRunning = moving !== null || overview.moving !== null;
  const blocked = freeUpBlock(overview.freeableBytes, moveRunning);
  const groups = placeGroups(overview.places);
  const placeRow = (p: StoragePlace) => {
    const [title, detail] = S.places[p.id];
    const mine = moving?.id === p.id ? moving : overview.moving?.location === p.id ? { id: p.id, progress: overview.moving } : null;
    const progress = mine ? (mine.progress ? S.movingOf(storageSize(mine.progress.copiedBytes), storageSize(mine.progress.totalBytes)) : S.moving) : null;
    const rowLine = line?.id === p.id ? line : null;
    return (
      <SettingRow
        key={p.id}
        label={title}
        detail={detail}
        notes={
          <>
            <div className="zb-muted zb-path">{shortFolder(p.path, null)}</div>
            {p.bytes !== null && <div className="zb-muted">{storageSize(p.bytes)}</div>}
            {progress && <div aria-live="polite">{progress}</div>}
            {rowLine && (
              <div className={rowLine.danger ? "zb-danger-text" : "zb-muted"} role={rowLine.danger ? "alert" : "status"}>
                {rowLine.text}
              </div>
            )}
          </>
        }
      >
        <button type="button" className="zb-button" onClick={() => open(p)}>
          {S.openFolder}
        </button>
        {p.id === "games" && (
          <button type="button" className="zb-button" onClick={() => void changeGames(p)}>
            {TEXT.desktopSettings.change}
          </button>
        )}
        {p.movable && (
          <button type="button" className="zb-button" disabled={moveRunning} onClick={() => void move(p, title)}>
            {S.changeLocation}
          </button>
        )}
      </SettingRow>
    );
  };
  return (
    <>
      <SettingRow
        label={S.freeUp}
        detail={S.freeUpDetail}
        notes={
          <>
            <div className="zb-muted">{overview.freeableBytes === null ? S.calculating : storageSize(overview.freeableBytes)}</div>
            {blocked && blocked !== S.calculating && <div className="zb-muted">{blocked}</div>}
            {freeLine && (
              <div className={freeLine.danger ? "zb-danger-text" : "zb-muted"} role={freeLine.danger ? "alert" : "status"}>
                {freeLine.text}
              </div>
            )}
          </>
        }
      >
        <button type="button" className="zb-button" disabled={blocked !== null || freeing} onClick={() => void free()}>
          {S.freeUp}
        </button>
      </SettingRow>
      {groups.yours.length > 0 && <h4>{S.yourFiles}</h4>}
      {groups.yours.map(placeRow)}
      {groups.ours.length > 0 && <h4>{S.ourFiles}</h4>}
      {groups.ours.map(placeRow)}
    </>
  );
}
