// One settings row: read when the dialog opens, shown changed at once,
// written with one command, put back with a line when the write fails.
import { useCallback, useEffect, useState } from "react";

export type RowValue<T> = { kind: "reading" } | { kind: "unread" } | { kind: "value"; value: T };

export function useSettingRow<T>(read: () => Promise<T>, write: (v: T) => Promise<unknown>) {
  const [value, setValue] = useState<RowValue<T>>({ kind: "reading" });
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    read().then(
      (v) => live && setValue({ kind: "value", value: v }),
      () => live && setValue({ kind: "unread" }),
    );
    return () => {
      live = false;
    };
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
        () => {},
        () => {
          setValue({ kind: "value", value: old });
          setFailed(true);
        },
      );
    },
    [value, write],
  );
  return { value, failed, change };
}
