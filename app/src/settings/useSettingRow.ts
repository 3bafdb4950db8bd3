// One settings row: read when the dialog opens, shown changed at once,
// written with one command, put back with a line when the write fails.
// Answers that arrive after the dialog closed are ignored.
import { useCallback, useEffect, useRef, useState } from "react";
import type { LocalSync } from "../ipc/localSync";
import type { CommandName } from "../ipc/core";

export type RowValue<T> = { kind: "reading" } | { kind: "unread" } | { kind: "value"; value: T };

// The dialog's reads: all start together when it opens, and every row that
// needs one answer shares its one call.
// A section that closes retires the answers its rows used, so coming back
// to it reads them again (its rows may have changed them meanwhile).
export class SettingsReads {
  private readonly calls = new Map<string, Promise<unknown>>();
  private readonly used = new Set<string>();
  constructor(private readonly sync: LocalSync) {}

  // Starts a read nobody uses yet.
  start(command: CommandName): void {
    void this.fetch(command);
  }

  get(command: CommandName): Promise<unknown> {
    this.used.add(command);
    return this.fetch(command);
  }

  retire(): void {
    for (const c of this.used) this.calls.delete(c);
    this.used.clear();
  }

  private fetch(command: CommandName): Promise<unknown> {
    let p = this.calls.get(command);
    if (!p) {
      p = (this.sync.invoke as (c: string) => Promise<unknown>)(command);
      // A read nobody awaited yet must not count as unhandled.
      p.catch(() => {});
      this.calls.set(command, p);
    }
    return p;
  }

  // A read that must be made again (after a change elsewhere).
  again(command: CommandName): Promise<unknown> {
    this.calls.delete(command);
    return this.get(command);
  }
}

export function useLive() {
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  return live;
}

export function useSettingRow<T>(read: () => Promise<T>, write: (v: T) => Promise<unknown>, onWritten?: (v: T, answer: unknown) => void) {
  const [value, setValue] = useState<RowValue<T>>({ kind: "reading" });
  const [failed, setFailed] = useState(false);
  const live = useLive();
  useEffect(() => {
    read().then(
      (v) => live.current && setValue({ kind: "value", value: v }),
      () => live.current && setValue({ kind: "unread" }),
    );
    // Read once when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const change = useCallback(
    (next: T) => {
      if (value.kind !== "value") return;
      const old = value.value;
      setFailed(false);
      setValue({ kind: "value", value: next });
      write(next).then(
        (answer) => {
          if (live.current) onWritten?.(next, answer);
        },
        () => {
          if (!live.current) return;
          setValue({ kind: "value", value: old });
          setFailed(true);
        },
      );
    },
    [value, write, onWritten, live],
  );
  return { value, failed, change };
}
